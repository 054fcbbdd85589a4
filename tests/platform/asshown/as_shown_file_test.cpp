// The file PrepareAsShown writes: where, under what name, and that it goes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/asshown/as_shown.h"
#include "platform/runtime/core/error.h"
#include "tests/support/bmp_file.h"
#include "tests/support/picture_codecs.h"
#include "tests/support/temp_dir.h"

namespace lienzo::asshown {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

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

TEST(PrepareAsShown, WritesANewHiddenFileBesideNoneAndRemovesIt) {
  testing::TempDir dir;
  const std::string user = dir.File("scan.bmp");
  testing::WriteFileBytes(user, testing::Bmp24(6, 4, [](int32_t x, int32_t y) {
                            return static_cast<uint32_t>(x * 40) << 16 | static_cast<uint32_t>(y);
                          }));
  const std::string before = testing::ReadFileBytes(user);
  std::string written;
  {
    const AsShown shown = PrepareAsShown(user, kQuarterClockwise, dir.path());
    ASSERT_TRUE(shown.changed);
    written = shown.file.path();
    EXPECT_EQ(written.rfind(dir.path() + "/.lienzo-as-shown-", 0), 0u) << written;
    EXPECT_TRUE(written.ends_with(".png"));
    EXPECT_EQ(shown.contentType, "image/png");
    const testing::Image png = testing::DecodePng(testing::ReadFileBytes(written));
    EXPECT_EQ(png.width, 4);
    EXPECT_EQ(png.height, 6);
  }
  EXPECT_FALSE(Exists(written)) << "removed with the result";
  EXPECT_EQ(testing::ReadFileBytes(user), before) << "the user's file is only read";
}

TEST(PrepareAsShown, NothingToTurnWritesNothing) {
  testing::TempDir dir;
  const std::string user = dir.File("photo.jpg");
  testing::JpegSpec spec;
  testing::WriteFileBytes(user, testing::MakeJpeg(spec, [](int32_t x, int32_t) {
                            return static_cast<uint32_t>(x) * 0x010101u;
                          }));
  const AsShown shown = PrepareAsShown(user, kIdentity, dir.path());
  EXPECT_FALSE(shown.changed);
  EXPECT_TRUE(shown.file.empty());
}

TEST(PrepareAsShown, FailuresNameTheFileAndLeaveNothingBehind) {
  testing::TempDir dir;
  const std::string text = dir.File("notes.png");
  testing::WriteFileBytes(text, "no picture here");
  try {
    (void)PrepareAsShown(text, kHalfTurn, dir.path());
    FAIL() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.number(), rt::err::kInvalidPicture);
    EXPECT_NE(e.description().find(text), std::string::npos) << e.description();
  }
  try {
    (void)PrepareAsShown(dir.File("missing.jpg"), kHalfTurn, dir.path());
    FAIL() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.number(), rt::err::kFileNotFound);
  }
  // Only the two files the test made are there.
  testing::WriteFileBytes(dir.File("x"), "");
  int entries = 0;
  if (DIR* d = opendir(dir.path().c_str())) {
    while (dirent* e = readdir(d))
      entries += e->d_name[0] != '.' || std::string(e->d_name).size() > 2;
    closedir(d);
  }
  EXPECT_EQ(entries, 2);
}

}  // namespace
}  // namespace lienzo::asshown
