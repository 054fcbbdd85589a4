// Reading picture files: the first bytes decide whether a file is read at
// all, so a large file that is no picture costs nothing to refuse, while
// every real picture still loads from a file exactly as from memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/picture/load_picture.h"
#include "platform/runtime/picture/picture_file.h"
#include "tests/platform/picture/pam_reference.h"
#include "tests/support/error_of.h"
#include "tests/support/process_stats.h"
#include "tests/support/temp_dir.h"

namespace lienzo::rt::picture {
namespace {

using lienzo::testing::ErrorOf;

using Bytes = std::vector<uint8_t>;

// `head`, then a hole up to `size` bytes: large files without the disk
// traffic, which read as zeros.
void WriteSparse(const std::string& path, const std::string& head, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

TEST(LoadPictureFile, LargeFileThatIsNoPictureFailsWithoutBeingRead) {
  const lienzo::testing::TempDir dir;
  const off_t kLarge = off_t{200} << 20;
  const struct {
    const char* name;
    std::string head;
    off_t size;
    int32_t error;
  } cases[] = {
      {"text", "this is a log file, not a picture\n", kLarge, err::kInvalidPicture},
      {"zeros", std::string(), kLarge, err::kInvalidPicture},
      // An icon directory header whose entries would fill more than the file.
      {"icon_directory_past_the_end", std::string("\0\0\1\0\xff\xff", 6), 1000,
       err::kInvalidPicture},
      {"over_the_size_bound", "BM", kMaxPictureFileBytes + 1, err::kOutOfMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    WriteSparse(path, c.head, c.size);
    const int fdsBefore = lienzo::testing::CountOpenFds();
    const bool peakReset = lienzo::testing::ResetPeakRss();
    const int64_t before = lienzo::testing::CurrentRssKiB();
    EXPECT_EQ(ErrorOf([&] { LoadPicture(path); }), c.error);
    // Reading the file whole would take its size in memory.
    if (peakReset) {
      EXPECT_LT(lienzo::testing::PeakRssKiB() - before, 8 * 1024);
    }
    EXPECT_EQ(lienzo::testing::CountOpenFds(), fdsBefore);
  }
}

// Sets the 32-bit little-endian value at `at`.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// `icon` with `extra` more directory entries in front of its own, each
// pointing past the end of the file (which the decoder passes over), so the
// directory reaches beyond the bytes that decide whether the file is read.
Bytes WithUnusableEntries(const Bytes& icon, uint16_t extra) {
  const uint16_t count = static_cast<uint16_t>(icon[4] | icon[5] << 8);
  Bytes out(icon.begin(), icon.begin() + 6);
  out[4] = static_cast<uint8_t>(count + extra);
  out[5] = static_cast<uint8_t>((count + extra) >> 8);
  for (uint16_t i = 0; i < extra; ++i) {
    Bytes entry(16, 0);
    Put32(entry, 8, 40);
    Put32(entry, 12, 0xFFFFFFF0u);
    out.insert(out.end(), entry.begin(), entry.end());
  }
  const size_t shift = size_t{extra} * 16;
  for (uint16_t i = 0; i < count; ++i) {
    Bytes entry(icon.begin() + 6 + 16 * i, icon.begin() + 6 + 16 * (i + 1));
    const uint32_t offset = uint32_t(entry[12]) | uint32_t(entry[13]) << 8 |
                            uint32_t(entry[14]) << 16 | uint32_t(entry[15]) << 24;
    Put32(entry, 12, static_cast<uint32_t>(offset + shift));
    out.insert(out.end(), entry.begin(), entry.end());
  }
  out.insert(out.end(), icon.begin() + 6 + 16 * count, icon.end());
  return out;
}

TEST(LoadPictureFile, IconWhoseDirectoryOutrunsTheHeadLoadsFromAFile) {
  const Bytes original = testing::ReadBytes(testing::FixturePath("ico_multi.ico"));
  const Bytes icon = WithUnusableEntries(original, 5);
  ASSERT_GT(6 + 16 * size_t{icon[4]}, kPictureHeadBytes);
  const ole::PicturePtr fromMemory =
      LoadPicture(PictureSource::Memory(original.data(), original.size()));

  const lienzo::testing::TempDir dir;
  const std::string path = dir.File("many.ico");
  lienzo::testing::WriteFileBytes(path, std::string(icon.begin(), icon.end()));
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  {
    const ole::PicturePtr fromFile = LoadPicture(path);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->Type(), ole::PICTYPE_ICON);
    EXPECT_EQ(fromFile->WidthPx(), fromMemory->WidthPx());
    EXPECT_EQ(fromFile->HeightPx(), fromMemory->HeightPx());
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
}

// Files no longer than the head, and files exactly at its edges: the head and
// the rest join into the file's bytes unchanged.
TEST(LoadPictureFile, FilesAroundTheHeadSizeReadWhole) {
  const lienzo::testing::TempDir dir;
  for (const size_t size : {size_t{0}, size_t{1}, kPictureHeadBytes - 1, kPictureHeadBytes,
                            kPictureHeadBytes + 1, size_t{100000}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 37 + 11);
    const std::string path = dir.File("f" + std::to_string(size));
    lienzo::testing::WriteFileBytes(path, bytes);
    PictureFile file(path);
    EXPECT_EQ(file.size(), size);
    EXPECT_EQ(file.Head().size(), std::min(size, kPictureHeadBytes));
    const PictureBytes whole = file.ReadWhole();
    ASSERT_EQ(whole.size, size);
    EXPECT_EQ(size == 0 || std::memcmp(whole.data.get(), bytes.data(), size) == 0, true);
  }
}

// A file and its bytes in memory are one picture, whatever the caller means to
// do with it; no name and no bytes are both the empty picture.
TEST(LoadPictureSource, AFileAndItsBytesInMemoryLoadAlike) {
  EXPECT_EQ(LoadPicture("")->Type(), ole::PICTYPE_NONE);
  EXPECT_EQ(LoadPicture(PictureSource::Memory(nullptr, 0))->Type(), ole::PICTYPE_NONE);
  const uint8_t one = 0x42;
  EXPECT_EQ(LoadPicture(PictureSource::Memory(&one, 0))->Type(), ole::PICTYPE_NONE);

  const LoadOptions full;
  const LoadOptions shrunk{40, 30, false};
  const LoadOptions averaged{40, 30, true};
  for (const char* name : {"jpeg_baseline.jpg", "jpeg_orient6.jpg", "gif_offset.gif", "bmp3_24.bmp",
                           "colour_p3.png"}) {
    const std::string path = testing::FixturePath(name);
    const Bytes bytes = testing::ReadBytes(path);
    for (const LoadOptions& options : {full, shrunk, averaged}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(options.width) + " x " +
                   std::to_string(options.height) + (options.averaged ? " averaged" : ""));
      const ole::PicturePtr fromFile = LoadPicture(path, options);
      const ole::PicturePtr fromMemory =
          LoadPicture(PictureSource::Memory(bytes.data(), bytes.size()), options);
      ASSERT_EQ(fromFile->Type(), ole::PICTYPE_BITMAP);
      ASSERT_EQ(fromMemory->Type(), ole::PICTYPE_BITMAP);
      testing::Rgba a, b;
      ASSERT_TRUE(testing::BitmapPixels(static_cast<gdi::HBITMAP>(fromFile->Handle()), &a));
      ASSERT_TRUE(testing::BitmapPixels(static_cast<gdi::HBITMAP>(fromMemory->Handle()), &b));
      EXPECT_EQ(a.width, b.width);
      EXPECT_EQ(a.height, b.height);
      EXPECT_TRUE(a.pixels == b.pixels);
    }
  }

  // Bytes that are no picture: 481 from both, and the file is named.
  const std::string junk(200, 'z');
  const lienzo::testing::TempDir dir;
  const std::string path = dir.File("junk.jpg");
  lienzo::testing::WriteFileBytes(path, junk);
  EXPECT_EQ(ErrorOf([&] {
              LoadPicture(PictureSource::Memory(reinterpret_cast<const uint8_t*>(junk.data()),
                                                junk.size()));
            }),
            err::kInvalidPicture);
  EXPECT_EQ(ErrorOf([&] { LoadPicture(path); }, path), err::kInvalidPicture);
}

}  // namespace
}  // namespace lienzo::rt::picture
