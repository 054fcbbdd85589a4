// Selection rules: the stock bitmap and palette of a new surface, bitmaps
// held by one surface at a time, deletion of held objects, DeleteDC, the
// screen's surface, and what CreateCompatibleBitmap makes.
#include "gdi_test_support.h"

namespace lienzo::gdi::test {
namespace {

// Each test makes its surfaces and bitmaps through the public calls and checks both the return
// value and what a later call sees, because a refused call has to leave selections and pixels as
// they were. Cleanup follows the rules under test: a held bitmap must be swapped out, or its
// surface deleted, before DeleteObject accepts it. CompatibleBitmapTest runs one body over the
// screen's surface, a new memory surface and sections from 1 to 32 bits. The size test ends by
// counting live objects, so a refused creation that left something behind would show there.
class SelectionTest : public GdiTest {};

TEST_F(SelectionTest, NewSurfaceHoldsTheSharedStockBitmapAndPalette) {
  const HDC a = CreateCompatibleDC(0);
  const HDC b = CreateCompatibleDC(a);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  const HBITMAP stock = GetSelectedBitmap(a);
  EXPECT_NE(stock, 0);
  EXPECT_EQ(GetSelectedBitmap(b), stock);
  BITMAP bm{};
  // 24 bytes is BITMAP with a 4-byte bmBits: four LONGs, two WORDs and that field.
  ASSERT_EQ(GetObjectA(stock, sizeof bm, &bm), 24);
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmHeight, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmBits, 0u);
  // Both surfaces hold the stock bitmap here and it is selected again below, so the refusal must
  // leave the handle alive.
  EXPECT_EQ(DeleteObject(stock), 0);

  // Nobody paints the shared stock bitmap: it reads black on every surface.
  EXPECT_EQ(SetPixelV(a, 0, 0, RGB(255, 255, 255)), 0);
  // The write went through a and the read goes through b, so a stock pixel changed by either
  // surface would show up here.
  EXPECT_EQ(GetPixel(b, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(a, 1, 0), CLR_INVALID);

  const HBITMAP bmp = CreateCompatibleBitmap(0, 2, 2);
  // SelectObject returns the object it replaces; keeping that handle is how the stock bitmap gets
  // back in two lines further down.
  EXPECT_EQ(SelectObject(a, bmp), stock);
  EXPECT_EQ(SelectObject(a, bmp), bmp);  // already there: nothing changes
  EXPECT_EQ(SelectObject(a, stock), bmp);

  const HPALETTE pal = CreateHalftonePalette(a);
  const HGDIOBJ stockPalette = SelectObject(a, pal);
  EXPECT_NE(stockPalette, 0);
  EXPECT_EQ(GetObjectType(stockPalette), OBJ_PAL);
  EXPECT_EQ(DeleteObject(pal), 0);  // held
  // Surface a holds pal at this moment, so its own selection is not what protects the stock
  // palette.
  EXPECT_EQ(DeleteObject(stockPalette), 0);
  EXPECT_EQ(SelectObject(a, stockPalette), pal);
  EXPECT_EQ(DeleteObject(pal), 1);

  // Deletion works now because the stock bitmap was put back into a above; while bmp was selected
  // it would have returned 0.
  EXPECT_EQ(DeleteObject(bmp), 1);
  EXPECT_EQ(DeleteDC(a), 1);
  EXPECT_EQ(DeleteDC(b), 1);
  EXPECT_EQ(DeleteDC(a), 0);
  // The released handles above were refused on purpose.
  testing::ResetBadLookups();
}

TEST_F(SelectionTest, HeldBitmapCannotBeDeletedOrSelectedElsewhere) {
  const HDC a = CreateCompatibleDC(0);
  const HDC b = CreateCompatibleDC(0);
  const HBITMAP bmp = CreateCompatibleBitmap(0, 4, 4);
  const HGDIOBJ oldA = SelectObject(a, bmp);
  ASSERT_NE(oldA, 0);
  // One recognisable pixel marks the bitmap's contents, to be read again after the refused calls
  // and later through the other surface.
  SetPixelV(a, 3, 3, RGB(9, 8, 7));

  // A refused selection returns 0 and leaves b with what it had, which the oldB check below
  // confirms.
  EXPECT_EQ(SelectObject(b, bmp), 0);
  EXPECT_EQ(DeleteObject(bmp), 0);
  EXPECT_EQ(GetPixel(a, 3, 3), RGB(9, 8, 7));  // intact

  // A deleted surface lets go of its bitmap.
  EXPECT_EQ(DeleteDC(a), 1);
  const HGDIOBJ oldB = SelectObject(b, bmp);
  // Both surfaces started with the same shared stock bitmap, so the handle b gives up equals the
  // one a gave up.
  EXPECT_EQ(oldB, oldA);
  EXPECT_EQ(GetPixel(b, 3, 3), RGB(9, 8, 7));
  EXPECT_EQ(SelectObject(b, oldB), bmp);
  EXPECT_EQ(DeleteObject(bmp), 1);
  EXPECT_EQ(DeleteDC(b), 1);
}

// The desktop window and window 0 name the same surface. It is not the caller's to change:
// selecting into it, deleting it and deleting its bitmap are all refused.
TEST_F(SelectionTest, ScreenSurfaceIsBorrowedAndGivenBack) {
  const HDC screen = GetDC(GetDesktopWindow());
  ASSERT_NE(screen, 0);
  EXPECT_EQ(GetDC(0), screen);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(GetSurfaceSize(screen, &w, &h));
  EXPECT_EQ(w, kScreenWidth);
  EXPECT_EQ(h, kScreenHeight);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(GetSelectedBitmap(screen), sizeof bm, &bm), 24);
  EXPECT_EQ(bm.bmBitsPixel, kScreenBitsPixel);

  const HBITMAP bmp = CreateCompatibleBitmap(screen, 2, 2);
  EXPECT_EQ(SelectObject(screen, bmp), 0);
  EXPECT_EQ(DeleteDC(screen), 0);
  EXPECT_EQ(DeleteObject(GetSelectedBitmap(screen)), 0);
  // The deletion succeeds only if the refused SelectObject did not leave bmp marked as held.
  EXPECT_EQ(DeleteObject(bmp), 1);
  // Two GetDC calls above are matched by two releases, one under each name of the window.
  EXPECT_EQ(ReleaseDC(GetDesktopWindow(), screen), 1);
  EXPECT_EQ(ReleaseDC(0, screen), 1);
  EXPECT_EQ(GetDC(12345), 0);  // no such window
}

// One surface to copy the format from, and the depth that the compatible bitmap must get.
struct CompatibleCase {
  const char* name;
  int bits;  // 0: nothing selected but the stock bitmap; -1: the screen's surface
  int expectBits;
};

class CompatibleBitmapTest : public GdiTest,
                             public ::testing::WithParamInterface<CompatibleCase> {};

TEST_P(CompatibleBitmapTest, FollowsTheFormatOfWhatTheSurfaceHolds) {
  const CompatibleCase& c = GetParam();
  const HDC screen = GetDC(GetDesktopWindow());
  // The screen case returns an empty Canvas because the surface is borrowed through GetDC and must
  // not be owned by one.
  const Canvas canvas = [&] {
    if (c.bits == -1) return Canvas();
    if (c.bits == 0) return Canvas(CreateCompatibleDC(0), 0);
    BITMAPINFO info = SectionInfo(4, 4, static_cast<uint16_t>(c.bits));
    // Only depths up to 8 bits have a colour table. Entries 0 and 1 are used because they exist
    // even at 1 bit.
    if (c.bits <= 8) {
      SetColor(&info, 0, RGB(0, 0, 0));
      SetColor(&info, 1, RGB(200, 100, 50));
    }
    return Canvas::Section(info);
  }();
  if (c.bits > 0) {
    ASSERT_TRUE(canvas.ok());
  }
  const HDC dc = c.bits == -1 ? screen : canvas.dc();
  const HBITMAP made = CreateCompatibleBitmap(dc, 5, 3);
  ASSERT_NE(made, 0);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(made, sizeof bm, &bm), 24);
  EXPECT_EQ(bm.bmBitsPixel, c.expectBits);
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmBits, 0u);  // a device bitmap, never a section

  // RGB(200, 100, 50) reads back exactly only if the new bitmap took over the section's table; a
  // default table would return its own nearest colour.
  if (c.bits > 0 && c.bits <= 8) {
    // The section's colour table comes along: its colours survive a copy.
    Canvas copy(CreateCompatibleDC(dc), made);
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(SetPixelV(copy.dc(), 1, 1, RGB(200, 100, 50)), 1);
    EXPECT_EQ(GetPixel(copy.dc(), 1, 1), RGB(200, 100, 50));
  } else {
    EXPECT_EQ(DeleteObject(made), 1);
  }
  ReleaseDC(GetDesktopWindow(), screen);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CompatibleBitmapTest,
    ::testing::Values(CompatibleCase{"screen", -1, 32}, CompatibleCase{"stock", 0, 1},
                      CompatibleCase{"section1", 1, 1}, CompatibleCase{"section4", 4, 4},
                      CompatibleCase{"section8", 8, 8}, CompatibleCase{"section16", 16, 16},
                      CompatibleCase{"section24", 24, 24}, CompatibleCase{"section32", 32, 32}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SelectionTest, EmptyNegativeAndHugeSizes) {
  // Empty bitmaps are real objects that every call clips to nothing.
  const HBITMAP empty = CreateCompatibleBitmap(0, 0, 7);
  ASSERT_NE(empty, 0);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(empty, sizeof bm, &bm), 24);
  EXPECT_EQ(bm.bmWidth, 0);
  EXPECT_EQ(bm.bmHeight, 7);
  {
    Canvas c(CreateCompatibleDC(0), empty);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(GetPixel(c.dc(), 0, 0), CLR_INVALID);
    EXPECT_EQ(SetPixelV(c.dc(), 0, 0, 0), 0);
    Canvas other = Canvas::Screen(3, 3);
    // Blits from or to an empty bitmap report success although no pixel moves, unlike SetPixelV,
    // which returns 0 when its pixel is outside.
    EXPECT_EQ(BitBlt(other.dc(), 0, 0, 3, 3, c.dc(), 0, 0, SRCCOPY), 1);
    EXPECT_EQ(StretchBlt(c.dc(), 0, 0, 5, 5, other.dc(), 0, 0, 3, 3, SRCCOPY), 1);
  }  // the canvas deletes `empty`

  EXPECT_EQ(CreateCompatibleBitmap(0, -1, 4), 0);
  EXPECT_EQ(CreateCompatibleBitmap(0, 4, -1), 0);
  EXPECT_EQ(CreateBitmap(-2, 2, 1, 1, nullptr), 0);
  EXPECT_EQ(CreateCompatibleBitmap(0, 32767, 32767), 0);  // 4 GiB: over the bound
  // 2^30 pixels of 4 bytes are exactly 2^32 bytes, a size that would wrap to 0 in 32-bit
  // arithmetic and look tiny.
  EXPECT_EQ(CreateCompatibleBitmap(0, 1 << 30, 1), 0);
  BITMAPINFO info = SectionInfo(60000, -60000, 32);
  // The pointer starts non-null so that the nullptr check shows the failed call cleared it.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0), 0);
  EXPECT_EQ(bits, nullptr);
  info = SectionInfo(-4, 4, 32);
  EXPECT_EQ(CreateDIBSection(0, &info, DIB_RGB_COLORS, nullptr, 0, 0), 0);
  EXPECT_EQ(testing::LiveObjectsTotal(), 0);
}

TEST_F(SelectionTest, NewBitmapsStartBlackEvenWhenTheirMemoryIsReused) {
  // Large blocks are kept for the next bitmap of a similar size; it must not
  // see the last one's pixels.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Heights run 300, 299, 298: close enough to reuse a kept block, yet never the same size
    // twice.
    Canvas c = Canvas::Screen(1024, 300 - round);
    ASSERT_TRUE(c.ok());
    PixelView view;
    ASSERT_TRUE(AccessPixels(c.bmp(), &view));
    for (int y = 0; y < view.height; ++y) {
      // The row offset is computed in ptrdiff_t, so it stays correct for a large bitmap or a
      // negative stride.
      const uint8_t* row = view.top + static_cast<ptrdiff_t>(view.stride) * y;
      for (int x = 0; x < view.width * 4; ++x) ASSERT_EQ(row[x], 0) << x << "," << y;
    }
    // The rectangle is taller than the bitmap, so clipping leaves each pixel white for the next
    // round to find if clearing were skipped.
    const RECT all{0, 0, 1024, 400};
    FillRectColor(c.dc(), &all, RGB(255, 255, 255));
  }
}

TEST_F(SelectionTest, StretchModeIsRememberedPerSurface) {
  const HDC a = CreateCompatibleDC(0);
  const HDC b = CreateCompatibleDC(0);
  EXPECT_EQ(GetStretchBltMode(a), BLACKONWHITE);
  EXPECT_EQ(SetStretchBltMode(a, HALFTONE), BLACKONWHITE);
  EXPECT_EQ(SetStretchBltMode(a, COLORONCOLOR), HALFTONE);
  EXPECT_EQ(GetStretchBltMode(b), BLACKONWHITE);
  // 0 and 5 lie just outside the valid modes 1 to 4. The refusal returns 0 and, as checked below,
  // keeps the earlier mode.
  EXPECT_EQ(SetStretchBltMode(a, 0), 0);
  EXPECT_EQ(SetStretchBltMode(a, 5), 0);
  EXPECT_EQ(GetStretchBltMode(a), COLORONCOLOR);
  DeleteDC(a);
  DeleteDC(b);
}

}  // namespace
}  // namespace lienzo::gdi::test
