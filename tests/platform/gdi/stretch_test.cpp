// Scaled copies: HALFTONE area averages and interpolation, AND / OR /
// nearest shrinking, mixed directions, mirrored scaling and clipping.
#include <cmath>
#include <string>
#include <vector>

#include "gdi_test_support.h"
#include "platform/gdi/resample_kernels.h"

namespace lienzo::gdi::test {
namespace {

// The tests paint a small source, set the stretch mode on the destination surface, call StretchBlt
// and compare single pixels with numbers worked out here. Value defines a picture as a formula, so
// the expected averages come from the formula and not from reading the source back. The mode
// belongs to the destination and has to be set before the copy; a surface left alone uses
// BLACKONWHITE. The last tests turn from exact colours to clipping, indexed targets and extents
// near the 32-bit limits, where the main demand is that the call returns 1.
class StretchTest : public GdiTest {};

// Channel values that make rounding visible: sums that are not multiples of the count.
int Value(int x, int y, int channel) {
  // The x * y term keeps the picture from being a plain sum of a row part and a column part, so
  // mixed-up rows or columns change the averages. For x = 3, y = 2, channel 0: 111 + 182 + 42 =
  // 335, which wraps to 79.
  return (x * 37 + y * 91 + channel * 53 + x * y * 7) % 256;
}
COLORREF ValueColor(int x, int y) {
  return RGB(Value(x, y, 0), Value(x, y, 1), Value(x, y, 2));
}

// Painted returns a screen-format canvas whose pixel (x, y) is ValueColor(x, y), so tests can
// predict a pixel from its coordinates.
Canvas Painted(int w, int h) {
  Canvas c = Canvas::Screen(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixelV(c.dc(), x, y, ValueColor(x, y));
  return c;
}

// Source size, then destination size. The kernel comparison below also uses it for enlargements.
struct Shrink {
  int sw, sh, dw, dh;
};

TEST_F(StretchTest, HalftoneShrinkByWholeFactorsIsTheRoundedBoxAverage) {
  // Each destination size divides its source size, so each box holds whole pixels. Two cases keep
  // one axis unchanged: 12x5 to 4x5 and 7x21 to 7x3.
  const Shrink cases[] = {{6, 6, 3, 3},  {9, 6, 3, 2},   {12, 5, 4, 5},
                          {7, 21, 7, 3}, {10, 10, 1, 1}, {64, 32, 2, 4}};
  for (const Shrink& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    Canvas painted = Painted(c.sw, c.sh);
    // The same picture as a 24-bit section, whose rows are converted on the way.
    Canvas section = Canvas::Section(SectionInfo(c.sw, c.sh, 24));
    ASSERT_EQ(BitBlt(section.dc(), 0, 0, c.sw, c.sh, painted.dc(), 0, 0, SRCCOPY), 1);
    for (const Canvas* src : {&painted, &section}) {
      Canvas dst = Canvas::Screen(c.dw, c.dh);
      SetStretchBltMode(dst.dc(), HALFTONE);
      ASSERT_EQ(StretchBlt(dst.dc(), 0, 0, c.dw, c.dh, src->dc(), 0, 0, c.sw, c.sh, SRCCOPY), 1);
      // For 9x6 to 3x2, fx and fy are both 3, so n = 9 source pixels make one destination pixel.
      const int fx = c.sw / c.dw, fy = c.sh / c.dh, n = fx * fy;
      for (int y = 0; y < c.dh; ++y)
        for (int x = 0; x < c.dw; ++x) {
          int sum[3] = {0, 0, 0};
          for (int j = 0; j < fy; ++j)
            for (int i = 0; i < fx; ++i)
              for (int ch = 0; ch < 3; ++ch) sum[ch] += Value(x * fx + i, y * fy + j, ch);
          // Adding n / 2 rounds to nearest, with ties going up. Rounding happens once, on the
          // whole box: for 0, 1 over 0, 0 the sum 1 gives (1 + 2) / 4 = 0, while rounding each row
          // first would give 1 and then 1 again.
          const COLORREF want =
              RGB((sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n);
          EXPECT_EQ(GetPixel(dst.dc(), x, y), want) << x << "," << y;
        }
    }
  }
}

TEST_F(StretchTest, HalftoneShrinkByAFractionWeighsCoveredAreas) {
  // 3 -> 2 along one row: the middle pixel is shared half and half.
  Canvas src = Canvas::Screen(3, 1);
  SetPixelV(src.dc(), 0, 0, RGB(0, 90, 255));
  SetPixelV(src.dc(), 1, 0, RGB(100, 30, 0));
  SetPixelV(src.dc(), 2, 0, RGB(201, 0, 255));
  Canvas dst = Canvas::Screen(2, 1);
  SetStretchBltMode(dst.dc(), HALFTONE);
  ASSERT_EQ(StretchBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 3, 1, SRCCOPY), 1);
  // (2*p0 + p1) / 3 and (p1 + 2*p2) / 3, rounded.
  EXPECT_EQ(GetPixel(dst.dc(), 0, 0), RGB(33, 70, 170));
  // Red is (100 + 2 * 201) / 3 = 167.3, green 30 / 3 = 10 and blue 2 * 255 / 3 = 170.
  EXPECT_EQ(GetPixel(dst.dc(), 1, 0), RGB(167, 10, 170));
}

// With equal sizes each destination centre lands on a source centre, so one pixel carries the full
// weight and nothing is blended, even in HALFTONE.
TEST_F(StretchTest, HalftoneSameSizeIsAnExactCopy) {
  Canvas src = Painted(7, 5);
  Canvas dst = Canvas::Screen(7, 5);
  SetStretchBltMode(dst.dc(), HALFTONE);
  ASSERT_EQ(StretchBlt(dst.dc(), 0, 0, 7, 5, src.dc(), 0, 0, 7, 5, SRCCOPY), 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(GetPixel(dst.dc(), x, y), ValueColor(x, y));
}

TEST_F(StretchTest, HalftoneEnlargeInterpolatesBetweenCentres) {
  // 2 -> 4: destination centres fall at source positions -0.25, 0.25, 0.75, 1.25.
  Canvas src = Canvas::Screen(2, 1);
  SetPixelV(src.dc(), 0, 0, RGB(0, 200, 10));
  SetPixelV(src.dc(), 1, 0, RGB(100, 0, 11));
  Canvas dst = Canvas::Screen(4, 1);
  SetStretchBltMode(dst.dc(), HALFTONE);
  ASSERT_EQ(StretchBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, 2, 1, SRCCOPY), 1);
  // The position -0.25 lies before the first centre, so the edge pixel is used alone instead of
  // being extrapolated.
  EXPECT_EQ(GetPixel(dst.dc(), 0, 0), RGB(0, 200, 10));
  // At 0.25 the weights are 3/4 and 1/4: red 25, green 150, blue 10.25, which rounds down to 10.
  // The next pixel swaps the weights and its blue of 10.75 rounds up to 11.
  EXPECT_EQ(GetPixel(dst.dc(), 1, 0), RGB(25, 150, 10));
  EXPECT_EQ(GetPixel(dst.dc(), 2, 0), RGB(75, 50, 11));
  EXPECT_EQ(GetPixel(dst.dc(), 3, 0), RGB(100, 0, 11));

  // A smooth ramp stays smooth and inside its range when enlarged a lot.
  Canvas ramp = Canvas::Screen(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) SetPixelV(ramp.dc(), x, y, RGB(100 * x, 100 * y, 50));
  Canvas big = Canvas::Screen(31, 29);
  SetStretchBltMode(big.dc(), HALFTONE);
  ASSERT_EQ(StretchBlt(big.dc(), 0, 0, 31, 29, ramp.dc(), 0, 0, 3, 3, SRCCOPY), 1);
  // Red depends on x alone in the ramp, so along one row it may repeat, as it does beyond the
  // outer centres, but must not fall.
  for (int x = 1; x < 31; ++x) {
    EXPECT_GE(GetRValue(GetPixel(big.dc(), x, 10)), GetRValue(GetPixel(big.dc(), x - 1, 10)));
  }
  // Odd sizes put a destination centre exactly on the middle source centre: 15.5 * 3 / 31 - 0.5 =
  // 1 across and 14.5 * 3 / 29 - 0.5 = 1 down.
  EXPECT_EQ(GetPixel(big.dc(), 15, 14), RGB(100, 100, 50));  // the centre pixel
}

TEST_F(StretchTest, HalftoneMixedShrinkAndEnlarge) {
  // 4 x 1 -> 2 x 3: average pairs across, replicate down.
  Canvas src = Canvas::Screen(4, 1);
  const COLORREF px[] = {RGB(10, 0, 0), RGB(21, 0, 0), RGB(30, 0, 200), RGB(50, 255, 100)};
  for (int x = 0; x < 4; ++x) SetPixelV(src.dc(), x, 0, px[x]);
  Canvas dst = Canvas::Screen(2, 3);
  SetStretchBltMode(dst.dc(), HALFTONE);
  // The two axes are planned in opposite directions in one call; with a source one row high, all
  // three destination rows must come out equal.
  ASSERT_EQ(StretchBlt(dst.dc(), 0, 0, 2, 3, src.dc(), 0, 0, 4, 1, SRCCOPY), 1);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(GetPixel(dst.dc(), 0, y), RGB(16, 0, 0)) << y;  // 15.5 rounds up
    // Red is (30 + 50) / 2 = 40, green 255 / 2 = 127.5 rounded up to 128, and blue (200 + 100) / 2
    // = 150.
    EXPECT_EQ(GetPixel(dst.dc(), 1, y), RGB(40, 128, 150)) << y;
  }
}

TEST_F(StretchTest, HalftoneLargeNonIntegerShrinkStaysCloseToTheTrueAverage) {
  // Prime sizes force rescaled weights; the result must stay within one step.
  const int sw = 1009, sh = 3, dw = 7, dh = 1;
  Canvas src = Painted(sw, sh);
  Canvas dst = Canvas::Screen(dw, dh);
  SetStretchBltMode(dst.dc(), HALFTONE);
  ASSERT_EQ(StretchBlt(dst.dc(), 0, 0, dw, dh, src.dc(), 0, 0, sw, sh, SRCCOPY), 1);
  for (int x = 0; x < dw; ++x) {
    // lo and hi bound the stretch of source covered by destination pixel x; for x = 0 that is 0 to
    // 144.14.
    const double lo = x * double(sw) / dw, hi = (x + 1) * double(sw) / dw;
    double sum = 0;
    for (int i = 0; i < sw; ++i) {
      // The weight is the overlap of source pixel i, which spans i to i + 1, with that stretch.
      // For x = 0, pixels 0 to 143 count fully, pixel 144 counts 0.14, and later ones give a
      // negative difference that is cut to 0.
      const double w = std::max(0.0, std::min(hi, i + 1.0) - std::max(lo, double(i)));
      for (int y = 0; y < sh; ++y) sum += w * Value(i, y, 0);
    }
    // The covered area is the width times the sh rows, all of which go into the single destination
    // row.
    const double want = sum / ((hi - lo) * sh);
    EXPECT_NEAR(GetRValue(GetPixel(dst.dc(), x, 0)), want, 1.0) << x;
  }
}

TEST_F(StretchTest, PortableKernelsGiveTheSameHalftoneResults) {
  // The cases cover a shrink, an enlargement, one of each direction at once, and a whole factor of
  // 4.
  const Shrink cases[] = {{37, 23, 10, 7}, {10, 7, 37, 23}, {40, 9, 13, 30}, {64, 64, 16, 16}};
  for (const Shrink& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    Canvas src = Painted(c.sw, c.sh);
    Canvas fast = Canvas::Screen(c.dw, c.dh);
    Canvas plain = Canvas::Screen(c.dw, c.dh);
    SetStretchBltMode(fast.dc(), HALFTONE);
    SetStretchBltMode(plain.dc(), HALFTONE);
    ASSERT_EQ(StretchBlt(fast.dc(), 0, 0, c.dw, c.dh, src.dc(), 0, 0, c.sw, c.sh, SRCCOPY), 1);
    // The switch stays off until it is set again, so the result is stored and asserted only after
    // SIMD is back on. An ASSERT in between would leave the test early and run later tests with
    // the portable kernels.
    detail::kernels::EnableSimd(false);
    const BOOL ok = StretchBlt(plain.dc(), 0, 0, c.dw, c.dh, src.dc(), 0, 0, c.sw, c.sh, SRCCOPY);
    detail::kernels::EnableSimd(true);
    ASSERT_EQ(ok, 1);
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x)
        EXPECT_EQ(GetPixel(plain.dc(), x, y), GetPixel(fast.dc(), x, y)) << x << "," << y;
  }
}

TEST_F(StretchTest, AndOrAndNearestShrink) {
  // One row of 4 -> 2, pairs (white, black) and (black, black) / (white, white).
  const COLORREF w = RGB(255, 255, 255), b = RGB(0, 0, 0), g = RGB(0x0F, 0xF0, 0x3C);
  Canvas src = Canvas::Screen(6, 1);
  const COLORREF px[] = {w, b, w, w, g, w};
  for (int x = 0; x < 6; ++x) SetPixelV(src.dc(), x, 0, px[x]);
  struct Case {
    int mode;
    COLORREF out[3];
  };
  // BLACKONWHITE ANDs the pixels of a pair and WHITEONBLACK ORs them, bit by bit. White is all
  // ones, so g AND white stays g, while g OR white is white.
  const Case cases[] = {
      {BLACKONWHITE, {b, w, g}},
      {WHITEONBLACK, {w, w, w}},
      {COLORONCOLOR, {b, w, w}},  // the pixel under each centre: x = 1, 3, 5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Canvas dst = Canvas::Screen(3, 1);
    SetStretchBltMode(dst.dc(), c.mode);
    ASSERT_EQ(StretchBlt(dst.dc(), 0, 0, 3, 1, src.dc(), 0, 0, 6, 1, SRCCOPY), 1);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(GetPixel(dst.dc(), x, 0), c.out[x]) << x;
  }
  // Monochrome lines survive an AND shrink on both axes.
  Canvas mono(CreateCompatibleDC(0), CreateBitmap(8, 8, 1, 1, nullptr));
  const RECT white{0, 0, 8, 8};
  FillRectColor(mono.dc(), &white, w);
  // The black line at column 5 falls into the right half, columns 4 to 7, so it must appear at x =
  // 1 and leave x = 0 white.
  for (int y = 0; y < 8; ++y) SetPixelV(mono.dc(), 5, y, b);
  // No mode is set on this surface, so the default BLACKONWHITE applies and one black pixel in a
  // 4x4 block is enough to make the result black.
  Canvas small(CreateCompatibleDC(0), CreateBitmap(2, 2, 1, 1, nullptr));
  ASSERT_EQ(StretchBlt(small.dc(), 0, 0, 2, 2, mono.dc(), 0, 0, 8, 8, SRCCOPY), 1);
  EXPECT_EQ(GetPixel(small.dc(), 0, 0), w);
  EXPECT_EQ(GetPixel(small.dc(), 1, 0), b);
  EXPECT_EQ(GetPixel(small.dc(), 1, 1), b);
}

TEST_F(StretchTest, EnlargeWithoutHalftoneReplicatesPixels) {
  Canvas src = Painted(2, 2);
  for (int mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR}) {
    Canvas dst = Canvas::Screen(6, 4);
    SetStretchBltMode(dst.dc(), mode);
    ASSERT_EQ(StretchBlt(dst.dc(), 0, 0, 6, 4, src.dc(), 0, 0, 2, 2, SRCCOPY), 1);
    // The factors are 3 across and 2 down, so x / 3 and y / 2 name the source pixel. The three
    // modes differ only when shrinking.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(GetPixel(dst.dc(), x, y), ValueColor(x / 3, y / 2));
  }
}

TEST_F(StretchTest, ScaledMirrorAndClipping) {
  // 4 x 2 -> 8 x 2 mirrored left to right, with the destination partly off
  // the left edge.
  Canvas src = Painted(4, 2);
  Canvas dst = Canvas::Screen(6, 2);
  SetStretchBltMode(dst.dc(), COLORONCOLOR);
  // The negative width runs the destination from column 5 leftwards to -2. Clipping must drop the
  // two hidden columns without shifting the others: column 0 still shows source column 2.
  ASSERT_EQ(StretchBlt(dst.dc(), 5, 0, -8, 2, src.dc(), 0, 0, 4, 2, SRCCOPY), 1);
  // Destination columns -2..5 show source columns 3,3,2,2,1,1,0,0.
  for (int x = 0; x < 6; ++x) EXPECT_EQ(GetPixel(dst.dc(), x, 1), ValueColor(3 - (x + 2) / 2, 1));

  // A source rectangle reaching past the source: those destination pixels stay.
  Canvas dst2 = Canvas::Screen(4, 1);
  const RECT all{0, 0, 4, 1};
  // The fill is a marker colour, so untouched destination pixels can be told from written ones.
  FillRectColor(dst2.dc(), &all, RGB(1, 1, 1));
  SetStretchBltMode(dst2.dc(), HALFTONE);
  // Across, the copy is one to one from source column 2, so destination columns 0 and 1 read
  // columns 2 and 3, and columns 2 and 3 would need 4 and 5, which the source lacks.
  ASSERT_EQ(StretchBlt(dst2.dc(), 0, 0, 4, 1, src.dc(), 2, 0, 4, 2, SRCCOPY), 1);
  EXPECT_NE(GetPixel(dst2.dc(), 0, 0), RGB(1, 1, 1));
  EXPECT_NE(GetPixel(dst2.dc(), 1, 0), RGB(1, 1, 1));
  EXPECT_EQ(GetPixel(dst2.dc(), 2, 0), RGB(1, 1, 1));
  EXPECT_EQ(GetPixel(dst2.dc(), 3, 0), RGB(1, 1, 1));
}

TEST_F(StretchTest, ScalingIntoIndexedAndMonochromeDestinations) {
  Canvas src = Canvas::Screen(4, 4);
  const RECT all{0, 0, 4, 4};
  FillRectColor(src.dc(), &all, RGB(250, 5, 5));
  BITMAPINFO info = SectionInfo(2, 2, 8);
  SetColor(&info, 0, RGB(0, 0, 0));
  SetColor(&info, 1, RGB(255, 0, 0));
  // Limits the table to the two entries set above, so the averaged RGB(250, 5, 5) has to map to
  // black or pure red, and red is nearer.
  info.bmiHeader.biClrUsed = 2;
  Canvas dst = Canvas::Section(info);
  SetStretchBltMode(dst.dc(), HALFTONE);
  ASSERT_EQ(StretchBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 4, 4, SRCCOPY), 1);
  EXPECT_EQ(GetPixel(dst.dc(), 1, 1), RGB(255, 0, 0));
}

TEST_F(StretchTest, ExtremeExtentsDoNotCrash) {
  Canvas src = Painted(3, 3);
  Canvas dst = Canvas::Screen(3, 3);
  SetStretchBltMode(dst.dc(), HALFTONE);
  EXPECT_EQ(StretchBlt(dst.dc(), 0, 0, 3, 3, src.dc(), 0, 0, INT32_MAX, INT32_MAX, SRCCOPY), 1);
  // INT32_MIN + INT32_MAX is -1, so this destination ends left of and above the surface: nothing
  // is drawn, yet the call succeeds.
  EXPECT_EQ(StretchBlt(dst.dc(), INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, src.dc(), 0, 0, 3, 3,
                       SRCCOPY),
            1);
  // INT32_MIN has no positive counterpart in 32 bits, so the mirrored length has to be worked out
  // in a wider type.
  EXPECT_EQ(StretchBlt(dst.dc(), 2, 2, INT32_MIN, INT32_MIN, src.dc(), 0, 0, 3, 3, SRCCOPY), 1);
  // Source rectangles of about 2^31 pixels whose middle is the real source:
  // the pixels outside it merge into their edge instead of being visited.
  for (int mode : {BLACKONWHITE, HALFTONE}) {
    SCOPED_TRACE(mode);
    SetStretchBltMode(dst.dc(), mode);
    EXPECT_EQ(StretchBlt(dst.dc(), 0, 0, 3, 3, src.dc(), -(INT32_MAX / 2), -(INT32_MAX / 2),
                         INT32_MAX, INT32_MAX, SRCCOPY),
              1);
    EXPECT_EQ(StretchBlt(dst.dc(), 0, 0, 3, 3, src.dc(), INT32_MAX / 2, INT32_MAX / 2, INT32_MIN,
                         INT32_MIN, SRCCOPY),
              1);
    EXPECT_EQ(StretchBlt(dst.dc(), INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, src.dc(), 0, 0,
                         INT32_MIN, INT32_MIN, SRCCOPY),
              1);
    // Each destination pixel spans about 66667 source columns, of which at most three exist.
    EXPECT_EQ(StretchBlt(dst.dc(), 0, 0, 3, 3, src.dc(), -100000, -5, 200000, 10, SRCCOPY), 1);
    // Start plus length passes INT32_MAX here, so the end of the rectangle does not fit in 32 bits
    // either.
    EXPECT_EQ(BitBlt(dst.dc(), INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, src.dc(), INT32_MIN,
                     INT32_MIN, SRCCOPY),
              1);
  }
  // The middle destination pixel took the real source's middle pixel's neighbourhood.
  SetStretchBltMode(dst.dc(), COLORONCOLOR);
  // The centre of the middle pixel lies half the extent from the start: -1073741822 + 1073741823.5
  // = 1.5, which is inside source pixel 1 on both axes. An offset lost to rounding or overflow
  // would pick another pixel.
  ASSERT_EQ(StretchBlt(dst.dc(), 0, 0, 3, 3, src.dc(), -(INT32_MAX / 2) + 1, -(INT32_MAX / 2) + 1,
                       INT32_MAX, INT32_MAX, SRCCOPY),
            1);
  EXPECT_EQ(GetPixel(dst.dc(), 1, 1), ValueColor(1, 1));
}

}  // namespace
}  // namespace lienzo::gdi::test
