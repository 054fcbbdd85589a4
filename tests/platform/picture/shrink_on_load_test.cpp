// A photograph loaded for a known shown size is decoded smaller (JPEG at a
// DCT scale, WebP through its scaled decoder) and then averaged to that size:
// the shown pixels must stay within a few levels of those the full decode
// gives through the same average, with the EXIF orientation honoured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_access.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/picture/load_picture.h"
#include "tests/support/shown_pixels.h"

namespace lienzo::rt::picture {
namespace {

std::string Fixture(const char* name) {
  return std::string(LIENZO_PICTURE_FIXTURES) + "/" + name;
}

using Size = lienzo::testing::BitmapSize;
using lienzo::testing::Shown;
using lienzo::testing::SizeOf;

struct ShrinkCase {
  const char* name;
  const char* file;
  Size shown;
  Size decoded;  // the size the loader decodes at for `shown`, upright
};

std::string CaseName(const ::testing::TestParamInfo<ShrinkCase>& info) {
  return info.param.name;
}

class ShrinkOnLoad : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkOnLoad, ShowsWhatTheFullDecodeShowsWithinTheBound) {
  const ShrinkCase& c = GetParam();
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  {
    const ole::PicturePtr full = LoadPicture(Fixture(c.file));
    const ole::PicturePtr shrunk = LoadPicture(Fixture(c.file), {c.shown.width, c.shown.height});
    ASSERT_TRUE(full && shrunk);
    const Size decoded = SizeOf(shrunk->Handle());
    EXPECT_EQ(decoded.width, c.decoded.width);
    EXPECT_EQ(decoded.height, c.decoded.height);

    const std::vector<uint8_t> exact = Shown(full->Handle(), c.shown.width, c.shown.height);
    const std::vector<uint8_t> got = Shown(shrunk->Handle(), c.shown.width, c.shown.height);
    ASSERT_EQ(exact.size(), static_cast<size_t>(c.shown.width) * c.shown.height * 4);
    ASSERT_EQ(got.size(), exact.size());
    int worst = 0;
    int64_t sum = 0;
    int64_t channels = 0;
    for (size_t i = 0; i < exact.size(); ++i) {
      if (i % 4 == 3) continue;  // the unused byte
      const int d = std::abs(int{exact[i]} - int{got[i]});
      worst = std::max(worst, d);
      sum += d;
      ++channels;
    }
    const double mean = static_cast<double>(sum) / static_cast<double>(channels);
    RecordProperty("max", worst);
    RecordProperty("mean_x1000", static_cast<int>(mean * 1000));
    EXPECT_LE(worst, 12) << "mean " << mean;
    EXPECT_LE(mean, 0.5) << "max " << worst;

    // Loaded as shown, the same decode is averaged as its rows come (JPEG)
    // or copied whole (WebP, PNG at this size): the same pixels either way.
    const ole::PicturePtr streamed =
        LoadPicture(Fixture(c.file), {c.shown.width, c.shown.height, true});
    ASSERT_TRUE(streamed);
    EXPECT_EQ(Shown(streamed->Handle(), c.shown.width, c.shown.height), got);
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
}

// jpeg_photo.jpg is 512 x 384; jpeg_photo_orient6.jpg stores the same picture
// turned (384 x 512) with EXIF orientation 6, so it shows 512 x 384 as well.
// A JPEG is decoded at the smallest of 1/8, 1/4 and 1/2 that keeps 2.5 times
// the shown size; where 3/8 would do, 1/2 is taken, and where only 7/8 would,
// the whole picture.
const ShrinkCase kCases[] = {
    {"JpegEighth", "jpeg_photo.jpg", {25, 19}, {64, 48}},
    {"JpegQuarter", "jpeg_photo.jpg", {40, 30}, {128, 96}},
    {"JpegThreeEighthsTakesHalf", "jpeg_photo.jpg", {70, 50}, {256, 192}},
    {"JpegHalf", "jpeg_photo.jpg", {100, 76}, {256, 192}},
    {"JpegWide", "jpeg_photo.jpg", {100, 20}, {256, 192}},
    {"JpegSevenEighthsTakesWhole", "jpeg_photo.jpg", {170, 20}, {512, 384}},
    {"JpegTooSmallToShrink", "jpeg_photo.jpg", {190, 100}, {512, 384}},
    {"JpegEnlarged", "jpeg_photo.jpg", {600, 400}, {512, 384}},
    {"JpegTurnedEighth", "jpeg_photo_orient6.jpg", {25, 19}, {64, 48}},
    {"JpegTurnedTall", "jpeg_photo_orient6.jpg", {40, 60}, {256, 192}},
    {"WebpScaled", "webp_photo.webp", {40, 30}, {100, 75}},
    {"WebpScaledToHalf", "webp_photo.webp", {96, 64}, {240, 160}},
    {"WebpTooSmallToShrink", "webp_photo.webp", {110, 64}, {512, 384}},
    {"PngIsNeverShrunk", "png_rgb.png", {4, 3}, {17, 13}},
};

INSTANTIATE_TEST_SUITE_P(Photos, ShrinkOnLoad, ::testing::ValuesIn(kCases), CaseName);

// Loaded as shown, a JPEG is averaged into the shown size as it is decoded,
// at the same scale: row by row as they come when its stored rows are upright
// rows (EXIF 1 to 4: mirrored, bottom up, or both), else turned a row at a
// time from the stored decode (5 to 8). Either way the shown pixels are those
// of the same decode copied whole. The small fixtures are 17 x 13 upright:
// shrunk on both sides, on one, to one pixel, and to sizes that take the 1/8,
// 1/4 and 1/2 scales; progressive, grey, CMYK and YCCK files among them.
TEST(ShrinkOnLoadStreamed, ShowsWhatTheSameDecodeShowsWhole) {
  const char* const kFiles[] = {
      "jpeg_baseline.jpg",   "jpeg_444.jpg",     "jpeg_progressive.jpg", "jpeg_gray.jpg",
      "jpeg_cmyk_adobe.jpg", "jpeg_ycck.jpg",    "jpeg_orient1.jpg",     "jpeg_orient2.jpg",
      "jpeg_orient3.jpg",    "jpeg_orient4.jpg", "jpeg_orient5.jpg",     "jpeg_orient6.jpg",
      "jpeg_orient7.jpg",    "jpeg_orient8.jpg", "jpeg_photo.jpg",       "jpeg_photo_orient6.jpg",
  };
  const Size kSizes[] = {{5, 4}, {16, 13}, {17, 12}, {1, 1}, {3, 11}, {9, 2}, {40, 30}, {100, 76}};
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  for (const char* file : kFiles) {
    const Size whole = SizeOf(LoadPicture(Fixture(file))->Handle());
    for (const Size s : kSizes) {
      if (s.width > whole.width || s.height > whole.height) continue;
      SCOPED_TRACE(::testing::Message() << file << " at " << s.width << "x" << s.height);
      const ole::PicturePtr shrunk = LoadPicture(Fixture(file), {s.width, s.height});
      const ole::PicturePtr streamed = LoadPicture(Fixture(file), {s.width, s.height, true});
      ASSERT_TRUE(shrunk && streamed);
      const Size got = SizeOf(streamed->Handle());
      EXPECT_EQ(got.width, s.width);
      EXPECT_EQ(got.height, s.height);
      EXPECT_EQ(Shown(streamed->Handle(), s.width, s.height),
                Shown(shrunk->Handle(), s.width, s.height));
    }
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
}

}  // namespace
}  // namespace lienzo::rt::picture
