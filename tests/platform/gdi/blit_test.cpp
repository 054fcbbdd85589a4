// Block copies: clipping against both surfaces, mirrored copies through
// negative extents (in every format path), copies within one surface, and
// the raster operations that are refused.
#include <string>
#include <vector>

#include "gdi_test_support.h"

namespace lienzo::gdi::test {
namespace {

class BlitTest : public GdiTest {};

// Red follows x and green follows y, so a wrong pixel tells which source pixel it came from: (3,
// 1) gives RGB(49, 18, 19). The added 1, 2 and 3 keep the channels above zero for these small
// pictures, so no pattern colour equals black.
COLORREF Pattern(int x, int y) {
  return RGB(x * 16 + 1, y * 16 + 2, (x ^ y) * 8 + 3);
}

// Must return void because ASSERT_EQ leaves the function with a bare return; a failure ends this
// helper, not the test that called it.
void Paint(HDC dc, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(SetPixelV(dc, x, y, Pattern(x, y)), 1);
}

struct ClipCase {
  int32_t xd, yd, w, h, xs, ys;
};

TEST_F(BlitTest, CopiesAreClippedToBothSurfaces) {
  // Source 5 x 4, destination 6 x 3; a destination pixel changes only when it
  // and the source pixel it maps to both exist.
  const ClipCase cases[] = {
      {0, 0, 5, 4, 0, 0},   {-2, -1, 5, 4, 0, 0}, {3, 1, 5, 4, 0, 0},
      {0, 0, 5, 4, -2, -3}, {0, 0, 9, 9, 3, 2},   {4, 2, 9, 9, -1, -1},
      {-9, 0, 5, 4, 0, 0},  {0, 0, 5, 4, 7, 0},   {1, 1, 2, 1, 2, 3},
  };
  // No pattern colour has a red value of 250, since 16x + 1 never equals it, so an untouched pixel
  // cannot be mistaken for a copied one.
  constexpr COLORREF kBackground = RGB(250, 250, 250);
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.xd << "," << c.yd << " " << c.w << "x" << c.h << " from "
                                      << c.xs << "," << c.ys);
    Canvas src = Canvas::Screen(5, 4);
    Canvas dst = Canvas::Screen(6, 3);
    Paint(src.dc(), 5, 4);
    const RECT all{0, 0, 6, 3};
    ASSERT_EQ(FillRectColor(dst.dc(), &all, kBackground), 1);
    // The call must return 1 even when clipping leaves nothing, as with xd = -9, where the
    // rectangle ends left of the destination, or xs = 7, where it starts beyond the source.
    ASSERT_EQ(BitBlt(dst.dc(), c.xd, c.yd, c.w, c.h, src.dc(), c.xs, c.ys, SRCCOPY), 1);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x) {
        // Maps a destination pixel back to its source: with xd = -2 and yd = -1, destination (0,
        // 0) takes source (2, 1), so clipping the left and top edges must move the source origin
        // too.
        const int sx = x - c.xd + c.xs, sy = y - c.yd + c.ys;
        const bool inRect = x >= c.xd && x < c.xd + c.w && y >= c.yd && y < c.yd + c.h;
        const bool inSource = sx >= 0 && sx < 5 && sy >= 0 && sy < 4;
        EXPECT_EQ(GetPixel(dst.dc(), x, y), inRect && inSource ? Pattern(sx, sy) : kBackground)
            << x << "," << y;
      }
  }
}

struct MirrorFormat {
  const char* name;
  uint16_t bits;  // 0: screen-format device bitmap
};

class MirrorTest : public GdiTest, public ::testing::WithParamInterface<MirrorFormat> {
 protected:
  Canvas Make(int w, int h) {
    if (GetParam().bits == 0) return Canvas::Screen(w, h);
    BITMAPINFO info = SectionInfo(w, h, GetParam().bits);
    if (GetParam().bits == 8) {
      // Entry i * 20 of this table is the colour that Color returns for pixel i, up to entry 220
      // for the last of the 12 pixels, so the 8-bit format holds them exactly.
      for (int i = 0; i < 256; ++i) SetColor(&info, i, RGB(i, 255 - i, i / 2));
    }
    if (GetParam().bits == 1) SetColor(&info, 1, RGB(255, 255, 255));
    return Canvas::Section(info);
  }
  // A colour this format holds exactly, distinct per pixel of a 4 x 3 picture.
  COLORREF Color(int x, int y) {
    const int i = y * 4 + x;
    // One bit cannot give 12 different colours. The three rows read white-black-black-white,
    // black-white-black-black and black-black-white-black, which still changes under either mirror
    // and under the half-turn.
    if (GetParam().bits == 1) return (x + 2 * y) % 3 == 0 ? RGB(255, 255, 255) : RGB(0, 0, 0);
    if (GetParam().bits == 8) return RGB(i * 20, 255 - i * 20, i * 10);
    return RGB(i * 20, 7 * i, 255 - i);
  }
};

TEST_P(MirrorTest, NegativeExtentsMirrorAndTheOriginNamesTheLastPixel) {
  constexpr int W = 4, H = 3;
  struct Case {
    const char* name;
    int32_t xd, yd, wd, hd, xs, ys, ws, hs;
    bool flipX, flipY;
  };
  // A negative extent runs back from the origin: xd = 3 with width -4 covers columns 3 down to 0.
  // Negating both the source and the destination width cancels out and gives a plain copy.
  const Case cases[] = {
      {"horizontal", W - 1, 0, -W, H, 0, 0, W, H, true, false},
      {"vertical", 0, H - 1, W, -H, 0, 0, W, H, false, true},
      {"half-turn", W - 1, H - 1, -W, -H, 0, 0, W, H, true, true},
      {"source-horizontal", 0, 0, W, H, W - 1, 0, -W, H, true, false},
      {"both-negative", W - 1, 0, -W, H, W - 1, 0, -W, H, false, false},
  };
  // Source and destination have the same size, so HALFTONE has nothing to average and must give
  // the same exact pixels as BLACKONWHITE.
  for (int mode : {BLACKONWHITE, HALFTONE}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
      Canvas src = Make(W, H);
      Canvas dst = Make(W, H);
      ASSERT_TRUE(src.ok());
      ASSERT_TRUE(dst.ok());
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          SetPixelV(src.dc(), x, y, Color(x, y));
          ASSERT_EQ(GetPixel(src.dc(), x, y), Color(x, y)) << "colour not held exactly";
        }
      SetStretchBltMode(dst.dc(), mode);
      ASSERT_EQ(
          StretchBlt(dst.dc(), c.xd, c.yd, c.wd, c.hd, src.dc(), c.xs, c.ys, c.ws, c.hs, SRCCOPY),
          1);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const int sx = c.flipX ? W - 1 - x : x, sy = c.flipY ? H - 1 - y : y;
          EXPECT_EQ(GetPixel(dst.dc(), x, y), Color(sx, sy)) << x << "," << y;
        }
    }
  }
}

// The last argument turns each format name into part of the test name, so the names must be unique
// and free of characters such as hyphens that GoogleTest rejects.
INSTANTIATE_TEST_SUITE_P(Formats, MirrorTest,
                         ::testing::Values(MirrorFormat{"screen", 0}, MirrorFormat{"bgrx32", 32},
                                           MirrorFormat{"bgr24", 24}, MirrorFormat{"index8", 8},
                                           MirrorFormat{"mono", 1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(BlitTest, CopyWithinOneSurfaceReadsTheOriginalPixels) {
  Canvas c = Canvas::Screen(5, 2);
  Paint(c.dc(), 5, 2);
  // Overlapping shift to the right by one.
  ASSERT_EQ(BitBlt(c.dc(), 1, 0, 4, 2, c.dc(), 0, 0, SRCCOPY), 1);
  // Copying left to right in place would smear column 0 along the row; column 2 must hold the old
  // column 1.
  for (int x = 1; x < 5; ++x) EXPECT_EQ(GetPixel(c.dc(), x, 1), Pattern(x - 1, 1)) << x;
  // In-place mirror.
  Paint(c.dc(), 5, 2);
  // The two halves trade places, so a copy without a snapshot would read pixels it had already
  // overwritten.
  ASSERT_EQ(StretchBlt(c.dc(), 4, 0, -5, 2, c.dc(), 0, 0, 5, 2, SRCCOPY), 1);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixel(c.dc(), x, 0), Pattern(4 - x, 0)) << x;
}

TEST_F(BlitTest, OtherRasterOperationsAndBadSurfacesFail) {
  Canvas a = Canvas::Screen(2, 2);
  Canvas b = Canvas::Screen(2, 2);
  // A colour other than black, so a refused operation that drew anyway would show in the black
  // destination.
  SetPixelV(a.dc(), 0, 0, RGB(1, 2, 3));
  EXPECT_EQ(BitBlt(b.dc(), 0, 0, 2, 2, a.dc(), 0, 0, 0x00EE0086), 0);  // SRCPAINT
  EXPECT_EQ(StretchBlt(b.dc(), 0, 0, 2, 2, a.dc(), 0, 0, 1, 1, 0x00000042), 0);
  EXPECT_EQ(BitBlt(b.dc(), 0, 0, 2, 2, 0, 0, 0, SRCCOPY), 0);
  EXPECT_EQ(GetPixel(b.dc(), 0, 0), RGB(0, 0, 0));
  // Empty extents draw nothing and succeed.
  EXPECT_EQ(BitBlt(b.dc(), 0, 0, 0, 2, a.dc(), 0, 0, SRCCOPY), 1);
  EXPECT_EQ(StretchBlt(b.dc(), 0, 0, 2, 2, a.dc(), 0, 0, 0, 2, SRCCOPY), 1);
  EXPECT_EQ(GetPixel(b.dc(), 0, 0), RGB(0, 0, 0));
}

TEST_F(BlitTest, FillRectIsClippedAndMatchesTheFormat) {
  Canvas c = Canvas::Screen(4, 4);
  // Right and bottom are exclusive, so after clipping to the 4 x 4 surface this covers columns 0
  // and 1 of rows 2 and 3.
  const RECT r{-5, 2, 2, 99};
  ASSERT_EQ(FillRectColor(c.dc(), &r, RGB(192, 192, 192)), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(GetPixel(c.dc(), x, y), x < 2 && y >= 2 ? RGB(192, 192, 192) : 0u) << x << y;
  // Nine pixels need a second byte per row, so checking pixel 8 proves the fill goes past the
  // first byte. Grey 192 is nearer to white than to black, so it is stored as white.
  Canvas mono(CreateCompatibleDC(0), CreateBitmap(9, 2, 1, 1, nullptr));
  const RECT all{0, 0, 9, 2};
  ASSERT_EQ(FillRectColor(mono.dc(), &all, RGB(192, 192, 192)), 1);
  EXPECT_EQ(GetPixel(mono.dc(), 8, 1), RGB(255, 255, 255));
  EXPECT_EQ(FillRectColor(c.dc(), nullptr, 0), 0);
}

}  // namespace
}  // namespace lienzo::gdi::test
