// A picture loaded as shown has its rows averaged into the shown size as
// they are decoded. What it shows must be exactly what the whole picture
// shows through a HALFTONE StretchBlt, for every format, palette, alpha and
// row order that streams; the formats that cannot stream come back whole;
// a damaged file is 481 however far its rows got, and leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_access.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/picture/load_picture.h"
#include "tests/support/bmp_file.h"
#include "tests/support/error_of.h"
#include "tests/support/picture_codecs.h"
#include "tests/support/shown_pixels.h"
#include "tests/support/temp_dir.h"

namespace lienzo::rt::picture {
namespace {

using lienzo::testing::ErrorOf;

std::string Fixture(const std::string& name) {
  return std::string(LIENZO_PICTURE_FIXTURES) + "/" + name;
}

using Size = lienzo::testing::BitmapSize;
using lienzo::testing::Shown;
using lienzo::testing::SizeOf;

// Whole pictures beside the shown sizes they are loaded for. Every fixture
// is 17 x 13; the sizes shrink both sides, one side only, down to one
// pixel, and (not streamed) keep or enlarge a side.
const char* const kStreamed[] = {
    "png_rgb.png",
    "png_rgba.png",
    "png_rgb16.png",
    "png_rgba16.png",
    "png_gray1.png",
    "png_gray8.png",
    "png_gray_alpha.png",
    "png_gray_trns.png",
    "png_palette.png",
    "png_palette2.png",
    "png_palette4.png",
    "png_palette_trns.png",
    "png_rgb_trns.png",
    "gif_plain.gif",
    "gif_transparent.gif",
    "gif_offset.gif",
    "gif_animated.gif",
    "gif_interlaced.gif",
    "bmp3_1.bmp",
    "bmp3_4.bmp",
    "bmp3_24.bmp",
    "bmp2_os2.bmp",
    "bmp2_os2_4.bmp",
    "bmp_16_555.bmp",
    "bmp_16_565.bmp",
    "bmp_24_topdown.bmp",
    "bmp_32_rgb.bmp",
    "bmp_32_fields_topdown.bmp",
    // Run-length data: lines only move down, deltas skip pixels and lines.
    "bmp3_8.bmp",
    "bmp3_rle8.bmp",
    "bmp_rle4.bmp",
    "bmp_rle8_delta.bmp",
};
// Loaded whole: rows complete only after the last pass, and alpha masks
// whose meaning depends on every pixel.
const char* const kWhole[] = {
    "png_interlaced.png",
    "bmp_v4_32_alpha.bmp",
    "bmp_v5_alpha.bmp",
    "bmp_v5_zero_alpha.bmp",
};
const Size kShrunk[] = {{5, 4}, {16, 13}, {17, 12}, {1, 1}, {3, 11}, {9, 2}};
const Size kNotSmaller[] = {{17, 13}, {20, 10}, {40, 30}};

// The shown picture from the streamed load against the whole picture's, and
// what the streamed load handed back.
void ExpectShownAlike(const std::string& path, Size shown, bool streams) {
  SCOPED_TRACE(::testing::Message() << path << " at " << shown.width << "x" << shown.height);
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  {
    const ole::PicturePtr whole = LoadPicture(path);
    const ole::PicturePtr streamed = LoadPicture(path, {shown.width, shown.height, true});
    ASSERT_TRUE(whole && streamed);
    const Size wholeSize = SizeOf(whole->Handle());
    const Size got = SizeOf(streamed->Handle());
    const Size want = streams ? shown : wholeSize;
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    const std::vector<uint8_t> exact = Shown(whole->Handle(), shown.width, shown.height);
    ASSERT_EQ(exact.size(), static_cast<size_t>(shown.width) * shown.height * 4);
    EXPECT_EQ(Shown(streamed->Handle(), shown.width, shown.height), exact);
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
}

TEST(StreamedRows, ShowExactlyWhatTheWholePictureShows) {
  for (const char* file : kStreamed) {
    for (const Size s : kShrunk) ExpectShownAlike(Fixture(file), s, true);
    for (const Size s : kNotSmaller) ExpectShownAlike(Fixture(file), s, false);
  }
  for (const char* file : kWhole) {
    for (const Size s : kShrunk) ExpectShownAlike(Fixture(file), s, false);
  }
}

// Long sides whose weights are rescaled (more than 2048 source pixels to one
// shown pixel's total), odd sizes, both BMP row orders and PNG with alpha.
TEST(StreamedRows, LongSidesAndBothRowOrdersMatchToo) {
  lienzo::testing::TempDir dir;
  auto colour = [](int32_t x, int32_t y) {
    return static_cast<uint32_t>(((x * 37 + y * 11) & 0xFF) << 16 | ((x * y + 3 * y) & 0xFF) << 8 |
                                 ((x ^ (y * 5)) & 0xFF));
  };
  const std::string wide = dir.File("wide.bmp");
  lienzo::testing::WriteFileBytes(wide, lienzo::testing::Bmp24(2503, 41, colour));
  ExpectShownAlike(wide, {7, 3}, true);
  ExpectShownAlike(wide, {333, 40}, true);

  // The same rows stored top row first: a negative height in the header.
  std::string bytes = lienzo::testing::Bmp24(29, 2999, colour);
  const int32_t rows = 2999;
  std::vector<uint8_t> flipped(bytes.begin(), bytes.end());
  const size_t offset = 54, rowBytes = (29 * 3 + 3) & ~3u;
  for (int32_t y = 0; y < rows; ++y)
    std::copy(bytes.begin() + static_cast<ptrdiff_t>(offset + (rows - 1 - y) * rowBytes),
              bytes.begin() + static_cast<ptrdiff_t>(offset + (rows - y) * rowBytes),
              flipped.begin() + static_cast<ptrdiff_t>(offset + y * rowBytes));
  const int32_t negative = -rows;
  std::memcpy(flipped.data() + 22, &negative, 4);
  const std::string tall = dir.File("tall.bmp");
  const std::string tallTopDown = dir.File("tall_topdown.bmp");
  lienzo::testing::WriteFileBytes(tall, bytes);
  lienzo::testing::WriteFileBytes(tallTopDown, std::string(flipped.begin(), flipped.end()));
  for (const std::string& path : {tall, tallTopDown}) {
    ExpectShownAlike(path, {4, 7}, true);
    ExpectShownAlike(path, {29, 255}, true);
  }

  lienzo::testing::Image rgba;
  rgba.width = 611;
  rgba.height = 457;
  rgba.channels = 4;
  for (int32_t y = 0; y < rgba.height; ++y)
    for (int32_t x = 0; x < rgba.width; ++x) {
      const uint32_t c = colour(x, y);
      rgba.px.insert(rgba.px.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                     static_cast<uint8_t>(c), static_cast<uint8_t>(x * 3 + y)});
    }
  const std::string png = dir.File("alpha.png");
  lienzo::testing::WriteFileBytes(png, lienzo::testing::EncodeTestPng(rgba));
  ExpectShownAlike(png, {333, 255}, true);
  ExpectShownAlike(png, {100, 457}, true);

  // Noise does not compress: a file of several reads' worth of buffer, so
  // the file is read in pieces across the codec's own requests.
  lienzo::testing::Image noise;
  noise.width = 1201;
  noise.height = 997;
  uint32_t state = 12345;
  for (int32_t i = 0; i < noise.width * noise.height * 3; ++i) {
    state = state * 1664525u + 1013904223u;
    noise.px.push_back(static_cast<uint8_t>(state >> 24));
  }
  const std::string noisy = dir.File("noise.png");
  const std::string noisyBytes = lienzo::testing::EncodeTestPng(noise);
  ASSERT_GT(noisyBytes.size(), size_t{3} << 20);
  lienzo::testing::WriteFileBytes(noisy, noisyBytes);
  ExpectShownAlike(noisy, {333, 255}, true);
}

// Cut short in its pixel data, a streamed file is "Invalid picture", as the
// whole load is, and no bitmap is left behind; cut anywhere, both loads agree.
TEST(StreamedRows, ACutFileFailsAsTheWholeLoadFails) {
  lienzo::testing::TempDir dir;
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  for (const char* file :
       {"png_rgb.png", "png_palette_trns.png", "gif_plain.gif", "gif_interlaced.gif",
        "gif_offset.gif", "bmp3_24.bmp", "bmp_24_topdown.bmp", "bmp3_8.bmp", "bmp_rle4.bmp",
        "bmp_rle8_delta.bmp", "jpeg_baseline.jpg", "jpeg_progressive.jpg"}) {
    const std::string bytes = lienzo::testing::ReadFileBytes(Fixture(file));
    const std::string cut = dir.File(std::string("cut_") + file);
    for (size_t keep = 1; keep < bytes.size(); keep += std::max<size_t>(1, bytes.size() / 40)) {
      SCOPED_TRACE(::testing::Message() << file << " cut to " << keep << " bytes");
      lienzo::testing::WriteFileBytes(cut, bytes.substr(0, keep));
      const int32_t whole = ErrorOf([&] { LoadPicture(cut); }, cut);
      EXPECT_EQ(ErrorOf([&] { LoadPicture(cut, {5, 4, true}); }, cut), whole);
      if (keep > bytes.size() / 3 && keep < bytes.size() * 3 / 4) {
        EXPECT_EQ(whole, 481);
      }
    }
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
}

}  // namespace
}  // namespace lienzo::rt::picture
