// Every raster fixture, decoded by the loader, against the pixels that the
// tool which wrote it decodes (composed over the white picture background).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/core/error.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/picture/load_picture.h"
#include "platform/runtime/picture/raster.h"
#include "tests/platform/picture/pam_reference.h"

namespace lienzo::rt::picture {
namespace {

using testing::BitmapPixels;
using testing::FixturePath;
using testing::ReadPam;
using testing::Rgba;

struct FixtureCase {
  const char* file;
  int tolerance;  // largest difference allowed in any channel
};

// JPEG: the reference is ImageMagick's own decode (libjpeg-turbo as well);
// YCbCr and grey files match exactly, CMYK and YCCK within 1 (ImageMagick
// converts ink to RGB at 16 bits, we at 8). Lossless formats must match exactly.
constexpr int kJpegTolerance = 0;
constexpr int kCmykTolerance = 1;

const FixtureCase kCases[] = {
    {"jpeg_baseline.jpg", kJpegTolerance},
    {"jpeg_progressive.jpg", kJpegTolerance},
    {"jpeg_gray.jpg", kJpegTolerance},
    {"jpeg_444.jpg", kJpegTolerance},
    {"jpeg_ycck.jpg", kCmykTolerance},
    {"jpeg_cmyk_adobe.jpg", kCmykTolerance},
    {"jpeg_orient1.jpg", kJpegTolerance},
    {"jpeg_orient2.jpg", kJpegTolerance},
    {"jpeg_orient3.jpg", kJpegTolerance},
    {"jpeg_orient4.jpg", kJpegTolerance},
    {"jpeg_orient5.jpg", kJpegTolerance},
    {"jpeg_orient6.jpg", kJpegTolerance},
    {"jpeg_orient7.jpg", kJpegTolerance},
    {"jpeg_orient8.jpg", kJpegTolerance},
    {"png_rgb.png", 0},
    {"png_rgba.png", 0},
    {"png_palette.png", 0},
    {"png_palette_trns.png", 0},
    {"png_palette4.png", 0},
    {"png_palette2.png", 0},
    {"png_rgb16.png", 0},
    // ImageMagick brings 16-bit samples with alpha to 8 bits one step off the
    // rounded value in places; we round (v / 257).
    {"png_rgba16.png", 1},
    {"png_interlaced.png", 0},
    {"png_gray1.png", 0},
    {"png_gray8.png", 0},
    {"png_gray_alpha.png", 0},
    {"png_gray_trns.png", 0},
    {"png_rgb_trns.png", 0},
    {"gif_plain.gif", 0},
    {"gif_transparent.gif", 0},
    {"gif_interlaced.gif", 0},
    {"gif_offset.gif", 0},
    {"gif_animated.gif", 0},
    {"webp_lossy.webp", 0},
    {"webp_lossless.webp", 0},
    {"webp_lossless_alpha.webp", 0},
    {"webp_lossy_alpha.webp", 0},
    {"bmp3_24.bmp", 0},
    {"bmp3_8.bmp", 0},
    {"bmp3_4.bmp", 0},
    {"bmp3_1.bmp", 0},
    {"bmp3_rle8.bmp", 0},
    {"bmp2_os2.bmp", 0},
    {"bmp2_os2_4.bmp", 0},
    {"bmp_v5_alpha.bmp", 0},
    {"bmp_16_555.bmp", 0},
    {"bmp_16_565.bmp", 0},
    {"bmp_32_rgb.bmp", 0},
    {"bmp_24_topdown.bmp", 0},
    {"bmp_v4_32_alpha.bmp", 0},
    {"bmp_32_fields_topdown.bmp", 0},
    {"bmp_v5_zero_alpha.bmp", 0},
    {"bmp_rle4.bmp", 0},
    {"bmp_rle8_delta.bmp", 0},
};

class DecodeFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(DecodeFixture, MatchesReferenceOverWhite) {
  const FixtureCase& c = GetParam();
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  const Rgba ref = ReadPam(FixturePath(std::string(c.file) + ".pam"));
  {
    ole::PicturePtr pic = LoadPicture(FixturePath(c.file));
    ASSERT_TRUE(pic);
    ASSERT_EQ(pic->Type(), ole::PICTYPE_BITMAP);

    // A 32-bit top-down section: the copy step treats it as its own kind.
    gdi::BITMAP bm{};
    ASSERT_EQ(gdi::GetObjectA(pic->Handle(), sizeof bm, &bm), int32_t{sizeof bm});
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_NE(bm.bmBits, 0u);
    EXPECT_EQ(bm.bmWidthBytes, bm.bmWidth * 4);

    Rgba got;
    ASSERT_TRUE(BitmapPixels(pic->Handle(), &got));
    ASSERT_EQ(got.width, ref.width);
    ASSERT_EQ(got.height, ref.height);
    int worst = 0;
    int worstX = 0, worstY = 0;
    for (int32_t y = 0; y < ref.height; ++y) {
      for (int32_t x = 0; x < ref.width; ++x) {
        const uint8_t* r = ref.At(x, y);
        const uint8_t* g = got.At(x, y);
        for (int ch = 0; ch < 3; ++ch) {
          const int want = ComposeChannel(r[ch], r[3], 255);
          const int d = std::abs(want - g[ch]);
          if (d > worst) {
            worst = d;
            worstX = x;
            worstY = y;
          }
        }
        ASSERT_EQ(g[3], 255) << "at " << x << "," << y;
      }
    }
    EXPECT_LE(worst, c.tolerance) << c.file << ": largest difference " << worst << " at " << worstX
                                  << "," << worstY;
    RecordProperty("largest_difference", worst);
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore) << "the picture left objects behind";
}

TEST_P(DecodeFixture, FromMemoryGivesTheSamePixels) {
  const FixtureCase& c = GetParam();
  const std::vector<uint8_t> bytes = testing::ReadBytes(FixturePath(c.file));
  ole::PicturePtr fromFile = LoadPicture(FixturePath(c.file));
  ole::PicturePtr fromMemory = LoadPicture(PictureSource::Memory(bytes.data(), bytes.size()));
  Rgba a, b;
  ASSERT_TRUE(BitmapPixels(fromFile->Handle(), &a));
  ASSERT_TRUE(BitmapPixels(fromMemory->Handle(), &b));
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.pixels, b.pixels);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodeFixture, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FixtureCase>& p) {
                           std::string name = p.param.file;
                           std::replace_if(
                               name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); },
                               '_');
                           return name;
                         });

// The picture is chosen by its bytes: a PNG named .jpg is still a PNG, and a
// JPEG without any extension loads.
TEST(LoadPicture, FormatComesFromTheBytesNotTheName) {
  const std::string dir = ::testing::TempDir();
  const std::vector<uint8_t> png = testing::ReadBytes(FixturePath("png_rgba.png"));
  const std::string misnamed = dir + "/really_a_png.jpg";
  {
    FILE* f = std::fopen(misnamed.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
  ole::PicturePtr a = LoadPicture(misnamed);
  ole::PicturePtr b = LoadPicture(FixturePath("png_rgba.png"));
  Rgba pa, pb;
  ASSERT_TRUE(BitmapPixels(a->Handle(), &pa));
  ASSERT_TRUE(BitmapPixels(b->Handle(), &pb));
  EXPECT_EQ(pa.pixels, pb.pixels);
  std::remove(misnamed.c_str());
}

// Upright means the quadrant colours sit where they sit in the unturned
// source, whatever the stored orientation: red top-left, green top-right,
// blue bottom-left, yellow bottom-right.
TEST(LoadPicture, EveryExifOrientationShowsUpright) {
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    ole::PicturePtr pic = LoadPicture(FixturePath("jpeg_orient" + std::to_string(o) + ".jpg"));
    Rgba got;
    ASSERT_TRUE(BitmapPixels(pic->Handle(), &got));
    ASSERT_EQ(got.width, 17);
    ASSERT_EQ(got.height, 13);
    auto near = [&](int x, int y, int r, int g, int b) {
      const uint8_t* p = got.At(x, y);
      return std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - b) < 24;
    };
    EXPECT_TRUE(near(1, 1, 220, 30, 30));
    EXPECT_TRUE(near(15, 1, 30, 200, 40));
    EXPECT_TRUE(near(1, 11, 40, 50, 210));
    EXPECT_TRUE(near(15, 11, 240, 230, 60));
  }
}

TEST(LoadPicture, EmptyNameGivesAPictureWithoutHandle) {
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  ole::PicturePtr pic = LoadPicture("");
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->Type(), ole::PICTYPE_NONE);
  EXPECT_EQ(pic->Handle(), 0);
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
}

}  // namespace
}  // namespace lienzo::rt::picture
