// Small files that declare huge pictures: every decoder is held to the
// memory its codec may take (7 before the codec takes it), and what can be
// decoded smaller is: a huge interlaced PNG shown small from its first
// passes alone (every pixel on a grid of 8, 4 or 2), a lossy WebP with alpha
// through libwebp's scaled decode, premultiplied so that it is averaged as
// the composed picture is.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_access.h"
#include "platform/runtime/picture/load_picture.h"
#include "tests/platform/picture/colour_fixtures.h"
#include "tests/support/error_of.h"
#include "tests/support/process_stats.h"
#include "tests/support/shown_pixels.h"
#include "tests/support/temp_dir.h"

namespace lienzo::rt::picture {
namespace {

using lienzo::testing::ErrorOf;
using lienzo::testing::TempDir;
using lienzo::testing::WriteFileBytes;
using namespace colour_fixtures;

struct Pixels {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;
  const uint8_t* at(int32_t x, int32_t y) const {
    return &bgra[(static_cast<size_t>(y) * width + x) * 4];
  }
};

Pixels PixelsOf(const ole::PicturePtr& picture) {
  const auto bmp = reinterpret_cast<gdi::HBITMAP>(picture->Handle());
  const lienzo::testing::BitmapSize size = lienzo::testing::SizeOf(bmp);
  Pixels p{size.width, size.height, {}};
  gdi::PixelView view;
  if (!gdi::AccessPixels(bmp, &view)) return p;
  for (int32_t y = 0; y < size.height; ++y) {
    const uint8_t* row = view.top + static_cast<ptrdiff_t>(view.stride) * y;
    p.bgra.insert(p.bgra.end(), row, row + 4 * static_cast<ptrdiff_t>(size.width));
  }
  return p;
}

// A lossless WebP of width x height with alpha: the header alone, then a few
// bytes; libwebp would hold the whole picture as 32-bit pixels.
std::string LosslessHeader(uint32_t width, uint32_t height) {
  const uint32_t bits = (width - 1) | ((height - 1) << 14) | (1u << 28);
  std::string vp8l = "\x2f";
  for (int i = 0; i < 4; ++i) vp8l.push_back(static_cast<char>(bits >> (8 * i)));
  vp8l += std::string(13, '\0');
  std::string file = "RIFF";
  const auto le = [&file](uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(v >> (8 * i)));
  };
  le(static_cast<uint32_t>(4 + 8 + vp8l.size()));
  file += "WEBPVP8L";
  le(static_cast<uint32_t>(vp8l.size()));
  return file + vp8l;
}

TEST(DecoderBounds, AHugeLosslessWebpIsRefusedBeforeItsCodecTakesTheMemory) {
  TempDir dir;
  const std::string path = dir.File("huge.webp");
  const std::string file = LosslessHeader(16383, 16383);
  EXPECT_EQ(file.size(), 38u);
  WriteFileBytes(path, file);
  lienzo::testing::ResetPeakRss();
  const int64_t before = lienzo::testing::PeakRssKiB();
  EXPECT_EQ(ErrorOf([&] { LoadPicture(path); }), err::kOutOfMemory);
  EXPECT_EQ(ErrorOf([&] { LoadPicture(path, {333, 255, true}); }), err::kOutOfMemory);
  EXPECT_EQ(ErrorOf([&] {
              LoadPicture(PictureSource::Memory(reinterpret_cast<const uint8_t*>(file.data()),
                                                file.size()));
            }),
            err::kOutOfMemory);
  // 8000 x 8000 would take 244 MiB: within the bound, so only its broken
  // data is refused.
  WriteFileBytes(path, LosslessHeader(8000, 8000));
  EXPECT_EQ(ErrorOf([&] { LoadPicture(path, {333, 255, true}); }), err::kInvalidPicture);
  if (before > 0) {
    EXPECT_LT(lienzo::testing::PeakRssKiB() - before, 64 * 1024);
  }
}

// A 16384 x 16384 interlaced PNG of one bit a pixel (about 260 KB): held
// whole it would take a gigabyte. Shown small, it comes from its first
// passes alone: exactly the whole picture's pixels on a grid of 8 or 4.
class HugeInterlacedPng : public ::testing::Test {
 protected:
  static constexpr uint32_t kSide = 16384;
  // Squares of 512 pixels, alternately black and white, under a grey ramp
  // of single pixels along the top row, so a wrong grid shows.
  static uint8_t Level(uint32_t x, uint32_t y) {
    if (y == 0) return (x / 8) % 2 ? 255 : 0;
    return ((x / 512 + y / 512) % 2) ? 255 : 0;
  }

  static void SetUpTestSuite() {
    dir_ = new TempDir;
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) std::abort();
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
          static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, kSide, kSide, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    std::vector<uint8_t> row(kSide / 8);
    for (int pass = 0; pass < passes; ++pass)
      for (uint32_t y = 0; y < kSide; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (uint32_t x = 0; x < kSide; ++x)
          if (Level(x, y) != 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        png_write_row(png, row.data());
      }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    size_ = out.size();
    WriteFileBytes(dir_->File("huge.png"), out);
    WriteFileBytes(dir_->File("cut.png"), out.substr(0, out.size() * 9 / 10));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path(const char* name) { return dir_->File(name); }

  // Every grid pixel against the picture's own pixel there.
  static void ExpectGrid(const Pixels& got, uint32_t grid) {
    ASSERT_EQ(got.width, static_cast<int32_t>(kSide / grid));
    ASSERT_EQ(got.height, static_cast<int32_t>(kSide / grid));
    int wrong = 0;
    for (int32_t y = 0; y < got.height; ++y)
      for (int32_t x = 0; x < got.width; ++x) {
        const uint8_t want =
            Level(static_cast<uint32_t>(x) * grid, static_cast<uint32_t>(y) * grid);
        const uint8_t* p = got.at(x, y);
        if (p[0] != want || p[1] != want || p[2] != want || p[3] != 255) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }

  static TempDir* dir_;
  static size_t size_;
};
TempDir* HugeInterlacedPng::dir_ = nullptr;
size_t HugeInterlacedPng::size_ = 0;

TEST_F(HugeInterlacedPng, ShownSmallComesFromItsFirstPassInLittleMemory) {
  EXPECT_LT(size_, 400u * 1024);
  lienzo::testing::ResetPeakRss();
  const int64_t before = lienzo::testing::PeakRssKiB();
  // 333 x 255 keeps the margin on the grid of 8 (2048 x 2048), the first pass.
  ExpectGrid(PixelsOf(LoadPicture(Path("huge.png"), {333, 255, true})), 8);
  if (before > 0) {
    EXPECT_LT(lienzo::testing::PeakRssKiB() - before, 128 * 1024);
  }
  ExpectGrid(PixelsOf(LoadPicture(Path("huge.png"), {333, 255})), 8);
}

TEST_F(HugeInterlacedPng, ALargerShownSizeTakesTheFirstThreePasses) {
  // 1000 x 800 needs more than 2048 a side: the grid of 4, passes 1 to 3.
  ExpectGrid(PixelsOf(LoadPicture(Path("huge.png"), {1000, 800, true})), 4);
}

// The later passes are still read: a file cut in its last pass is refused
// however small it is shown.
TEST_F(HugeInterlacedPng, CutInItsLastPassItIsRefusedShownSmall) {
  EXPECT_EQ(ErrorOf([] { LoadPicture(Path("cut.png"), {333, 255, true}); }), err::kInvalidPicture);
}

// A lossy WebP with alpha shown small goes through libwebp's scaled decode,
// premultiplied, and shows what its whole decode shows within the margin
// JPEG's reduced scales keep.
TEST(DecoderBounds, ALossyWebpWithAlphaShownSmallIsDecodedSmall) {
  // Smooth colour under a smooth alpha, as a photograph's cut-out has.
  Rgba img{400, 300, std::vector<uint8_t>(400 * 300 * 4), true};
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 400; ++x) {
      uint8_t* p = &img.px[(static_cast<size_t>(y) * 400 + x) * 4];
      const int dx = x - 200, dy = y - 150;
      p[0] = static_cast<uint8_t>(x * 255 / 399);
      p[1] = static_cast<uint8_t>(y * 255 / 299);
      p[2] = static_cast<uint8_t>(255 - (x + y) * 255 / 698);
      p[3] = static_cast<uint8_t>(std::clamp(255 - (dx * dx + dy * dy) / 100, 0, 255));
    }
  TempDir dir;
  const std::string path = dir.File("alpha.webp");
  WriteFileBytes(path, LossyWebpOf(img, 90));
  const ole::PicturePtr small = LoadPicture(path, {40, 30});
  const Pixels got = PixelsOf(small);
  EXPECT_EQ(got.width, 100);
  EXPECT_EQ(got.height, 75);
  const std::vector<uint8_t> a =
      lienzo::testing::Shown(reinterpret_cast<gdi::HBITMAP>(small->Handle()), 40, 30);
  const std::vector<uint8_t> b =
      lienzo::testing::Shown(reinterpret_cast<gdi::HBITMAP>(LoadPicture(path)->Handle()), 40, 30);
  ASSERT_EQ(a.size(), b.size());
  int worst = 0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;
    worst = std::max(worst, std::abs(a[i] - b[i]));
    sum += std::abs(a[i] - b[i]);
  }
  EXPECT_LE(worst, 12);
  EXPECT_LE(sum / (a.size() * 3 / 4), 0.5);
}

}  // namespace
}  // namespace lienzo::rt::picture
