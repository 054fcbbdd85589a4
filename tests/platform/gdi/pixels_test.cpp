// GetPixel and SetPixelV remember the last surface they served: a repeated
// call on it must behave exactly as the full lookup would, and a surface that
// was deleted or given another bitmap since must never be served from memory.
#include "gdi_test_support.h"

namespace lienzo::gdi::test {
namespace {

class PixelsTest : public GdiTest {};

TEST_F(PixelsTest, RepeatedCallsKeepEveryBoundsCheckAndTheColourOrder) {
  Canvas c = Canvas::Screen(3, 2);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(SetPixelV(c.dc(), 2, 1, RGB(1, 2, 3)), 1);
  EXPECT_EQ(GetPixel(c.dc(), 2, 1), RGB(1, 2, 3));
  // A colour's unused top byte is not stored.
  EXPECT_EQ(SetPixelV(c.dc(), 0, 0, 0xFF332211u), 1);
  EXPECT_EQ(GetPixel(c.dc(), 0, 0), 0x00332211u);
  PixelView view;
  ASSERT_TRUE(AccessPixels(c.bmp(), &view));
  EXPECT_EQ(view.top[0], 0x33);  // blue first in memory
  EXPECT_EQ(view.top[2], 0x11);
  EXPECT_EQ(view.top[3], 0x00);
  const struct {
    int32_t x, y;
  } outside[] = {{3, 0}, {0, 2}, {-1, 0}, {0, -1}, {INT32_MIN, 0}, {0, INT32_MAX}};
  for (const auto& p : outside) {
    SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(GetPixel(c.dc(), p.x, p.y), CLR_INVALID);
    EXPECT_EQ(SetPixelV(c.dc(), p.x, p.y, RGB(9, 9, 9)), 0);
    EXPECT_EQ(GetPixel(c.dc(), 2, 1), RGB(1, 2, 3));  // and the surface is still served
  }
}

TEST_F(PixelsTest, ADeletedOrReselectedSurfaceIsNeverServedFromTheLastCall) {
  Canvas other = Canvas::Screen(2, 2);
  ASSERT_TRUE(other.ok());
  const HDC dc = CreateCompatibleDC(0);
  const HBITMAP first = CreateCompatibleBitmap(0, 2, 2);
  const HBITMAP second = CreateCompatibleBitmap(0, 2, 2);
  ASSERT_NE(dc, 0);
  const HGDIOBJ stock = SelectObject(dc, first);
  ASSERT_NE(stock, 0);
  ASSERT_EQ(SetPixelV(dc, 1, 1, RGB(10, 20, 30)), 1);
  ASSERT_EQ(GetPixel(dc, 1, 1), RGB(10, 20, 30));

  // Another bitmap selected: both directions reach it, not the first one.
  ASSERT_EQ(SelectObject(dc, second), first);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));
  ASSERT_EQ(SetPixelV(dc, 1, 1, RGB(40, 50, 60)), 1);
  ASSERT_EQ(SelectObject(dc, first), second);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(10, 20, 30));

  // Back to the read-only stock bitmap: writes are refused again.
  ASSERT_EQ(SelectObject(dc, stock), first);
  EXPECT_EQ(SetPixelV(dc, 0, 0, RGB(255, 255, 255)), 0);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 1), CLR_INVALID);  // a 1 x 1 bitmap now

  // Served again, then deleted: the handle fails at once in both directions
  // and no write lands in the bitmap it held.
  ASSERT_EQ(SelectObject(dc, first), stock);
  ASSERT_EQ(GetPixel(dc, 1, 1), RGB(10, 20, 30));
  ASSERT_EQ(SetPixelV(dc, 0, 1, RGB(1, 1, 1)), 1);
  ASSERT_EQ(SelectObject(dc, stock), first);
  ASSERT_EQ(DeleteDC(dc), 1);
  testing::ResetBadLookups();
  EXPECT_EQ(GetPixel(dc, 1, 1), CLR_INVALID);
  EXPECT_EQ(SetPixelV(dc, 1, 1, RGB(99, 99, 99)), 0);
  EXPECT_EQ(testing::CountBadLookups().stale, 2);

  // Deleting something else forgets the surface too; it is then served by
  // the full lookup, with the same answers.
  ASSERT_EQ(SetPixelV(other.dc(), 0, 0, RGB(7, 8, 9)), 1);
  ASSERT_EQ(DeleteObject(second), 1);
  EXPECT_EQ(GetPixel(other.dc(), 0, 0), RGB(7, 8, 9));
  EXPECT_EQ(GetPixel(dc, 1, 1), CLR_INVALID);

  // What the dead surface held is untouched.
  const HDC check = CreateCompatibleDC(0);
  ASSERT_NE(SelectObject(check, first), 0);
  EXPECT_EQ(GetPixel(check, 1, 1), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(check, 0, 1), RGB(1, 1, 1));
  EXPECT_EQ(GetPixel(check, 0, 0), RGB(0, 0, 0));
  ASSERT_NE(SelectObject(check, stock), 0);
  EXPECT_EQ(DeleteDC(check), 1);
  EXPECT_EQ(DeleteObject(first), 1);
  testing::ResetBadLookups();
}

TEST_F(PixelsTest, ASurfaceHandleOfTheWrongKindOrAnotherGenerationIsRefused) {
  Canvas c = Canvas::Screen(2, 2);
  ASSERT_TRUE(c.ok());
  ASSERT_EQ(SetPixelV(c.dc(), 0, 0, RGB(5, 6, 7)), 1);
  ASSERT_EQ(GetPixel(c.dc(), 0, 0), RGB(5, 6, 7));
  // Same slot, other generation: looks like the remembered surface in its low bits.
  const HDC forged = c.dc() ^ (1 << 16);
  EXPECT_EQ(GetPixel(forged, 0, 0), CLR_INVALID);
  EXPECT_EQ(SetPixelV(forged, 0, 0, RGB(1, 1, 1)), 0);
  EXPECT_EQ(GetPixel(c.bmp(), 0, 0), CLR_INVALID);
  EXPECT_EQ(SetPixelV(c.bmp(), 0, 0, RGB(1, 1, 1)), 0);
  EXPECT_EQ(GetPixel(c.dc(), 0, 0), RGB(5, 6, 7));
  const testing::BadLookups bad = testing::CountBadLookups();
  EXPECT_EQ(bad.stale, 2);
  EXPECT_EQ(bad.wrongKind, 2);
  testing::ResetBadLookups();
}

}  // namespace
}  // namespace lienzo::gdi::test
