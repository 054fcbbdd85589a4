// The file PrepareAsShown writes: where, under what name, and that it goes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/asshown/as_shown.h"
#include "platform/core/error.h"
#include "platform/runtime/picture/load_picture.h"
#include "tests/platform/picture/libjpeg_encoder.h"
#include "tests/support/bmp_file.h"
#include "tests/support/picture_codecs.h"
#include "tests/support/temp_dir.h"

namespace lienzo::asshown {
namespace {

// lstat does not follow links, so a link counts as existing even when its target is gone.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The table pins down what counts as an extension. Case is ignored and .jfif passes for JPEG, so
// those names stay untouched. A dot in a folder name or at the start of a file name begins no
// extension, so the new one is appended. With several extensions only the last is replaced:
// photo.jpg.gif becomes photo.jpg.png.
TEST(WithTrueExtension, KeepsAnExtensionThatSaysSoAndMendsOneThatDoesNot) {
  struct Case {
    const char* name;
    const char* extension;
    const char* sent;
  };
  const Case cases[] = {
      {"/p/photo.jpg", ".jpg", "/p/photo.jpg"},   {"/p/photo.JPEG", ".jpg", "/p/photo.JPEG"},
      {"/p/photo.jfif", ".jpg", "/p/photo.jfif"}, {"/p/photo.png", ".jpg", "/p/photo.jpg"},
      {"/p/scan.bmp", ".png", "/p/scan.png"},     {"/p/scan.PNG", ".png", "/p/scan.PNG"},
      {"/p/scan", ".png", "/p/scan.png"},         {"/p.d/scan", ".png", "/p.d/scan.png"},
      {"/p/.hidden", ".png", "/p/.hidden.png"},   {"photo.jpg.gif", ".png", "photo.jpg.png"},
      {"/p/photo.jpg", ".png", "/p/photo.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithTrueExtension(c.name, c.extension), c.sent) << c.name;
}

// The names in `folder`, "." and ".." aside.
std::vector<std::string> Names(const std::string& folder) {
  // A folder that cannot be opened gives an empty list, which fails the comparisons below because
  // they expect one name. readdir promises no order, so a comparison with several names would need
  // sorting first.
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

// The turned file never has a name in the folder, so however the process
// ends (kill -9 during the request) nothing is left there; it is read through
// its descriptor, and goes with the result.
TEST(PrepareAsShown, WritesAFileWithNoNameInTheFolderAndLetsItGo) {
  testing::TempDir dir;
  const std::string user = dir.File("scan.bmp");
  // The picture is 6 wide and 4 high, so a quarter turn must give 4 by 6. Unequal sides make a
  // missing turn visible in the size alone.
  testing::WriteFileBytes(user, testing::Bmp24(6, 4, [](int32_t x, int32_t y) {
                            return static_cast<uint32_t>(x * 40) << 16 | static_cast<uint32_t>(y);
                          }));
  const std::string before = testing::ReadFileBytes(user);
  // Declared outside the block so that the path outlives the result and can be probed after the
  // file is gone.
  std::string written;
  {
    const AsShown shown = PrepareAsShown(user, gdi::kQuarterClockwise, dir.path());
    ASSERT_TRUE(shown.changed);
    written = shown.file.path();
    EXPECT_FALSE(shown.file.named()) << written;
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"scan.bmp"}) << "the file has no name";
    EXPECT_EQ(shown.extension, ".png");
    EXPECT_EQ(shown.contentType, "image/png");
    // Reading through the path works only while the result is alive, so the decoding stays inside
    // the block.
    const testing::Image png = testing::DecodePng(testing::ReadFileBytes(written));
    EXPECT_EQ(png.width, 4);
    EXPECT_EQ(png.height, 6);
  }
  EXPECT_FALSE(Exists(written)) << "gone with the result";
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"scan.bmp"});
  EXPECT_EQ(testing::ReadFileBytes(user), before) << "the user's file is only read";
}

TEST(PrepareAsShown, NothingToTurnWritesNothing) {
  testing::TempDir dir;
  const std::string user = dir.File("photo.jpg");
  testing::JpegSpec spec;
  testing::WriteFileBytes(user, testing::MakeJpeg(spec, [](int32_t x, int32_t) {
                            return static_cast<uint32_t>(x) * 0x010101u;
                          }));
  // Neither the caller nor the file asks for a turn here: the rotation is the identity and the
  // test adds no EXIF segment.
  const AsShown shown = PrepareAsShown(user, gdi::kIdentity, dir.path());
  EXPECT_FALSE(shown.changed);
  EXPECT_TRUE(shown.file.empty());
}

TEST(PrepareAsShown, AHeadLongerThanWhatIsReadFirstIsReadWhole) {
  testing::TempDir dir;
  // Seventy APP2 segments of 64000 bytes, then the EXIF orientation: the head
  // runs past the first 4 MiB that are read.
  testing::JpegSpec spec;
  // 70 times 64000 is 4,480,000 bytes, beyond the 4,194,304 of 4 MiB. Each payload also stays
  // below the 65,533 bytes that one JPEG segment can hold.
  for (int i = 0; i < 70; ++i) {
    spec.segments.push_back(testing::MarkerSegment(0xE2, std::string(64000, static_cast<char>(i))));
  }
  // Orientation 6 means the picture must be turned a quarter clockwise to be seen upright.
  spec.segments.push_back(testing::ExifSegment(6, "camera"));
  const std::string source = testing::MakeJpeg(spec, [](int32_t x, int32_t y) {
    return static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 5);
  });
  // Guards the premise: with a shorter file the test would pass without exercising the longer
  // read.
  ASSERT_GT(source.size(), size_t{4} << 20);
  const std::string user = dir.File("long-head.jpg");
  testing::WriteFileBytes(user, source);

  // The caller adds no turn, so the change can come only from the EXIF orientation.
  const AsShown shown = PrepareAsShown(user, gdi::kIdentity, dir.path());
  ASSERT_TRUE(shown.changed) << "the orientation behind the first 4 MiB was found";
  const std::string sent = testing::ReadFileBytes(shown.file.path());
  // Coefficients are compared, not decoded pixels, so a turn that decoded and compressed the
  // picture again would show up.
  EXPECT_EQ(testing::CompareTurnedCoefficients(testing::ReadCoefficients(source),
                                               testing::ReadCoefficients(sent), testing::Op::Rot90),
            "");
  const std::vector<std::string> markers = testing::MetadataSegments(sent);
  ASSERT_FALSE(markers.empty());
  // The pixels are upright now, so the orientation must read 1, or a viewer would turn the picture
  // a second time. The equal segment count below shows that none of the APP2 segments was lost.
  EXPECT_EQ(markers.back(), testing::ExifSegment(1, "camera"));
  EXPECT_EQ(markers.size(), testing::MetadataSegments(source).size());
}

TEST(PrepareAsShown, ALargeFileWithNothingToTurnIsNotRead) {
  testing::TempDir dir;
  // Past the bound on files that are turned: sent as it is, like upload.
  const std::string user = dir.File("huge.bin");
  {
    std::FILE* f = std::fopen(user.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Seeking past the end and writing one byte gives a file of 1 GiB + 2 MiB + 1 byte without
    // writing the rest. On file systems with sparse files it takes hardly any disk space.
    ASSERT_EQ(std::fseek(f, (long{1} << 30) + (long{2} << 20), SEEK_SET), 0);
    std::fputc('x', f);
    std::fclose(f);
  }
  // The same file is asked for twice. Without a turn its size does not matter and it passes
  // unchanged; with a half turn it exceeds the bound and must raise an error.
  const AsShown shown = PrepareAsShown(user, gdi::kIdentity, dir.path());
  EXPECT_FALSE(shown.changed);
  try {
    (void)PrepareAsShown(user, gdi::kHalfTurn, dir.path());
    // Reached only when the call above did not throw. FAIL also ends the test.
    FAIL() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.number(), rt::err::kOutOfMemory) << e.description();
  }
}

TEST(PrepareAsShown, FailuresNameTheFileAndLeaveNothingBehind) {
  testing::TempDir dir;
  const std::string text = dir.File("notes.png");
  // The name says PNG but the content is plain text, so the error has to come from the bytes and
  // not from the extension.
  testing::WriteFileBytes(text, "no picture here");
  try {
    (void)PrepareAsShown(text, gdi::kHalfTurn, dir.path());
    FAIL() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.number(), rt::err::kInvalidPicture);
    EXPECT_NE(e.description().find(text), std::string::npos) << e.description();
  }
  try {
    (void)PrepareAsShown(dir.File("missing.jpg"), gdi::kHalfTurn, dir.path());
    FAIL() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.number(), rt::err::kFileNotFound);
  }
  // Only the two files the test made are there.
  testing::WriteFileBytes(dir.File("x"), "");
  int entries = 0;
  if (DIR* d = opendir(dir.path().c_str())) {
    // Skips "." and ".." but counts longer names that start with a dot, so a hidden temporary file
    // left behind would be noticed.
    while (dirent* e = readdir(d))
      entries += e->d_name[0] != '.' || std::string(e->d_name).size() > 2;
    closedir(d);
  }
  EXPECT_EQ(entries, 2);
}

// A picture the display refuses for its bounds is not turned either, and the
// refusal is the display's own (the same number): nothing is written.
TEST(PrepareAsShown, WhatTheDisplayRefusesForItsBoundsIsNotTurned) {
  using rt::picture::EncodeWithLibjpeg;
  using rt::picture::LibjpegEncoding;
  using rt::picture::OneScanPerCoefficient;
  // Encodes a square picture of noise with the given scan script, every component at full
  // resolution. The fixed seed gives the same samples on each run.
  const auto encode = [](int side, int components, std::vector<jpeg_scan_info> scans) {
    LibjpegEncoding e;
    e.width = e.height = side;
    e.components = components;
    e.hSampling = e.vSampling = std::vector<int>(static_cast<size_t>(components), 1);
    e.scans = std::move(scans);
    std::vector<uint8_t> samples(static_cast<size_t>(side) * side * components);
    uint32_t seed = 7;
    for (uint8_t& v : samples) v = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    return EncodeWithLibjpeg(e, samples);
  };
  // 16384 x 16384 grey, progressive and arithmetic-coded, in a hundred
  // bytes: its coefficients alone would take 512 MiB.
  std::vector<uint8_t> arithmetic = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  arithmetic.insert(arithmetic.end(), 64, 1);
  for (const uint8_t b :
       {0xFF, 0xCA, 0x00, 0x0B, 0x08, 0x40, 0x00, 0x40, 0x00, 0x01, 0x01, 0x11, 0x00, 0xFF,
        0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xD9})
    arithmetic.push_back(b);
  // A small progressive file that claims 12000 x 12000 pixels.
  std::vector<jpeg_scan_info> four = OneScanPerCoefficient(3);
  // Four scans keep this file far below the scan counts tried further down, so its claimed size is
  // what gets it refused.
  four.resize(4);
  std::vector<uint8_t> giant = encode(16, 3, four);
  // Finds the progressive frame header (FF C2) and overwrites its height, at offsets 5 and 6, and
  // its width, at 7 and 8. Both are big-endian: 12000 is 46 * 256 + 224. The search starts after
  // the two-byte start marker, and i + 8 keeps the writes inside the buffer.
  for (size_t i = 2; i + 8 < giant.size(); ++i) {
    if (giant[i] == 0xFF && giant[i + 1] == 0xC2) {
      giant[i + 5] = giant[i + 7] = 12000 >> 8;
      giant[i + 6] = giant[i + 8] = 12000 & 0xFF;
      break;
    }
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> jpeg;
    int32_t error;  // 0: within the bounds, turned
  };
  // The scan counts follow from one DC scan plus 63 AC scans per component: 1 + 3 * 63 = 190 and 1
  // + 63 = 64. The last two cases thus lie on either side of the scan bound, with small pictures
  // that the size bound does not touch.
  const Case kCases[] = {
      {"arithmetic-coded giant", arithmetic, rt::err::kOutOfMemory},
      {"progressive giant", giant, rt::err::kOutOfMemory},
      {"190 scans", encode(64, 3, OneScanPerCoefficient(3)), rt::err::kInvalidPicture},
      {"64 scans", encode(64, 1, OneScanPerCoefficient(1)), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new folder per case, so the listing at the end can expect exactly one name.
    testing::TempDir dir;
    const std::string user = dir.File("photo.jpg");
    testing::WriteFileBytes(user, std::string(c.jpeg.begin(), c.jpeg.end()));
    // Stays 0 when the display loads the picture, which matches the table's value for a case
    // within the bounds.
    int32_t shown = 0;
    try {
      (void)rt::LoadPicture(user, {40, 30, true});
    } catch (const rt::Error& e) {
      shown = e.number();
    }
    EXPECT_EQ(shown, c.error) << "the display's own verdict";
    try {
      // Both outcomes are checked: returning is right only for error 0, and throwing only for the
      // listed number, since a thrown number would have to equal 0 to pass in the accepted case.
      const AsShown turned = PrepareAsShown(user, kQuarterClockwise, dir.path());
      EXPECT_EQ(c.error, 0) << "turned although the display refused it";
      EXPECT_TRUE(turned.changed);
    } catch (const rt::Error& e) {
      EXPECT_EQ(e.number(), c.error) << e.description();
      EXPECT_NE(e.description().find(user), std::string::npos) << e.description();
    }
    // Holds for the turned case too, because the result has gone out of scope by now and its file
    // had no name in the folder.
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"photo.jpg"});
  }
}

}  // namespace
}  // namespace lienzo::asshown
