// Handles: stale, deleted, forged and wrong-kind handles fail cleanly and
// never reach another object; slots are recycled under a new generation;
// live objects are counted per kind.
#include <vector>

#include "gdi_test_support.h"

namespace lienzo::gdi::test {
namespace {

using testing::LiveObjects;
using testing::ObjKind;

class HandleTableTest : public GdiTest {};

// Every call that takes a handle must refuse `h` without effect.
void ExpectRejected(HGDIOBJ h) {
  SCOPED_TRACE(h);
  BITMAP bm{};
  EXPECT_EQ(GetObjectA(h, sizeof bm, &bm), 0);
  EXPECT_EQ(GetObjectType(h), 0);
  EXPECT_EQ(DeleteObject(h), 0);
  EXPECT_EQ(DeleteDC(h), 0);
  EXPECT_EQ(GetPixel(h, 0, 0), CLR_INVALID);
  EXPECT_EQ(SetPixelV(h, 0, 0, RGB(1, 2, 3)), 0);
  EXPECT_EQ(SetStretchBltMode(h, HALFTONE), 0);
  if (h != 0) {  // 0 names the screen for these
    EXPECT_EQ(CreateCompatibleDC(h), 0);
    EXPECT_EQ(CreateCompatibleBitmap(h, 4, 4), 0);
    EXPECT_EQ(CreateHalftonePalette(h), 0);
  }
  PALETTEENTRY pe[4];
  EXPECT_EQ(GetPaletteEntries(h, 0, 4, pe), 0u);
  PixelView view;
  EXPECT_FALSE(AccessPixels(h, &view));
  EXPECT_EQ(GetSelectedBitmap(h), 0);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  EXPECT_EQ(GetDIBits(h, h, 0, 0, nullptr, &info, DIB_RGB_COLORS), 0);
}

TEST_F(HandleTableTest, StaleAndForgedHandlesAreRejectedEverywhere) {
  Canvas live = Canvas::Screen(2, 2);
  ASSERT_TRUE(live.ok());
  SetPixelV(live.dc(), 1, 1, RGB(10, 20, 30));

  const HDC deadDC = CreateCompatibleDC(0);
  const HBITMAP deadBitmap = CreateCompatibleBitmap(0, 2, 2);
  const HPALETTE deadPalette = CreateHalftonePalette(0);
  ASSERT_NE(deadDC, 0);
  ASSERT_NE(deadBitmap, 0);
  ASSERT_NE(deadPalette, 0);
  ASSERT_EQ(DeleteDC(deadDC), 1);
  ASSERT_EQ(DeleteObject(deadBitmap), 1);
  ASSERT_EQ(DeleteObject(deadPalette), 1);

  const int32_t indexMask = (1 << 16) - 1;
  const HGDIOBJ forged[] = {
      0,
      -1,
      INT32_MIN,
      0x7FFFFFFF,
      deadDC,
      deadBitmap,
      deadPalette,
      live.dc() ^ (1 << 16),               // the live surface's slot, another generation
      live.bmp() ^ (1 << 17),              // the live bitmap's slot, another generation
      live.bmp() ^ (1 << 30),              // the same, the generation's top bit
      (live.bmp() & ~indexMask) | 0xFFFF,  // a slot that was never issued
  };
  for (HGDIOBJ h : forged) ExpectRejected(h);
  EXPECT_EQ(BitBlt(live.dc(), 0, 0, 2, 2, deadDC, 0, 0, SRCCOPY), 0);
  EXPECT_EQ(BitBlt(deadDC, 0, 0, 2, 2, live.dc(), 0, 0, SRCCOPY), 0);
  EXPECT_EQ(SelectObject(live.dc(), deadBitmap), 0);

  // Nothing reached the live objects.
  EXPECT_EQ(GetPixel(live.dc(), 1, 1), RGB(10, 20, 30));
  EXPECT_EQ(GetSelectedBitmap(live.dc()), live.bmp());

  // Every refusal was counted as stale (0 is "none", never counted).
  const testing::BadLookups bad = testing::CountBadLookups();
  EXPECT_GE(bad.stale, 9 * 13);
  EXPECT_EQ(bad.wrongKind, 0);
  testing::ResetBadLookups();
  EXPECT_EQ(GetPixel(0, 0, 0), CLR_INVALID);
  EXPECT_TRUE(testing::CountBadLookups().none());
}

TEST_F(HandleTableTest, WrongKindIsRejectedAndLeavesTheObjectIntact) {
  Canvas c = Canvas::Screen(3, 3);
  ASSERT_TRUE(c.ok());
  const HPALETTE pal = CreateHalftonePalette(c.dc());
  const HBITMAP loose = CreateCompatibleBitmap(c.dc(), 1, 1);
  ASSERT_NE(pal, 0);
  ASSERT_NE(loose, 0);

  EXPECT_EQ(DeleteDC(pal), 0);                    // palette is no surface
  EXPECT_EQ(DeleteDC(loose), 0);                  // bitmap is no surface
  EXPECT_EQ(DeleteObject(c.dc()), 0);             // surfaces go with DeleteDC
  EXPECT_EQ(GetPixel(loose, 0, 0), CLR_INVALID);  // bitmap is no surface
  EXPECT_EQ(SelectObject(loose, pal), 0);
  EXPECT_EQ(SelectObject(c.dc(), c.dc()), 0);
  PALETTEENTRY pe{};
  EXPECT_EQ(GetPaletteEntries(loose, 0, 1, &pe), 0u);
  BITMAP bm{};
  EXPECT_EQ(GetObjectA(c.dc(), sizeof bm, &bm), 0);

  EXPECT_EQ(GetObjectType(c.dc()), OBJ_MEMDC);
  EXPECT_EQ(GetObjectType(loose), OBJ_BITMAP);
  EXPECT_EQ(GetObjectType(pal), OBJ_PAL);
  EXPECT_EQ(DeleteObject(pal), 1);
  EXPECT_EQ(DeleteObject(loose), 1);

  const testing::BadLookups bad = testing::CountBadLookups();
  EXPECT_GT(bad.wrongKind, 0);
  EXPECT_EQ(bad.stale, 0);
  testing::ResetBadLookups();
}

TEST_F(HandleTableTest, RecycledSlotGetsANewGenerationAndTheOldHandleStaysDead) {
  const int32_t indexMask = (1 << 16) - 1;
  const HBITMAP first = CreateBitmap(1, 1, 1, 1, nullptr);
  ASSERT_GT(first, 0);
  ASSERT_EQ(DeleteObject(first), 1);

  // Freed slots are reused oldest first; keep making bitmaps until the slot returns.
  std::vector<HBITMAP> made;
  HBITMAP again = 0;
  for (int i = 0; i < 100000 && again == 0; ++i) {
    const HBITMAP h = CreateBitmap(1, 1, 1, 1, nullptr);
    ASSERT_GT(h, 0);
    made.push_back(h);
    if ((h & indexMask) == (first & indexMask)) again = h;
  }
  ASSERT_NE(again, 0);
  EXPECT_NE(again, first);
  BITMAP bm{};
  EXPECT_EQ(GetObjectA(first, sizeof bm, &bm), 0);
  EXPECT_EQ(DeleteObject(first), 0);
  EXPECT_EQ(GetObjectA(again, sizeof bm, &bm), static_cast<int32_t>(sizeof bm));
  for (HBITMAP h : made) EXPECT_EQ(DeleteObject(h), 1);
  EXPECT_GE(testing::CountBadLookups().stale, 2);  // the two refusals of `first`
  testing::ResetBadLookups();
}

// Every transform frees a surface and a bitmap and makes them again, so one
// slot is reused once per transform: its old handles must stay dead for far
// longer than a session's transforms.
TEST_F(HandleTableTest, AFreedSlotReusedThirtyTwoThousandTimesNeverReissuesAHandle) {
  const HBITMAP first = CreateBitmap(1, 1, 1, 1, nullptr);
  ASSERT_GT(first, 0);
  ASSERT_EQ(DeleteObject(first), 1);
  // The only free slot is the one just freed, so each new bitmap takes it.
  for (int i = 1; i < 32768; ++i) {
    const HBITMAP h = CreateBitmap(1, 1, 1, 1, nullptr);
    ASSERT_GT(h, 0);
    ASSERT_EQ(h & 0xFFFF, first & 0xFFFF) << "the freed slot was not reused";
    ASSERT_NE(h, first) << "reissued after " << i << " reuses";
    ASSERT_EQ(DeleteObject(h), 1);
  }
  BITMAP bm{};
  EXPECT_EQ(GetObjectA(first, sizeof bm, &bm), 0);
  testing::ResetBadLookups();
}

TEST_F(HandleTableTest, LiveCountsPerKindExcludeStockObjectsAndTheScreen) {
  const HDC screen = GetDC(GetDesktopWindow());
  ASSERT_NE(screen, 0);
  EXPECT_EQ(GetObjectType(screen), OBJ_DC);
  EXPECT_EQ(testing::LiveObjectsTotal(), 0);
  EXPECT_EQ(testing::ScreenBorrows(), 1);

  const HDC dc = CreateCompatibleDC(screen);
  const HBITMAP a = CreateCompatibleBitmap(screen, 8, 8);
  const HBITMAP b = CreateBitmap(8, 8, 1, 1, nullptr);
  const HPALETTE p = CreateHalftonePalette(screen);
  EXPECT_EQ(LiveObjects(ObjKind::Surface), 1);
  EXPECT_EQ(LiveObjects(ObjKind::Bitmap), 2);
  EXPECT_EQ(LiveObjects(ObjKind::Palette), 1);
  EXPECT_EQ(LiveObjects(ObjKind::Metafile), 0);
  EXPECT_EQ(testing::LiveObjectsTotal(), 4);

  // The stock bitmap and palette a new surface holds are not counted.
  const HGDIOBJ stock = SelectObject(dc, a);
  ASSERT_NE(stock, 0);
  EXPECT_EQ(LiveObjects(ObjKind::Bitmap), 2);
  EXPECT_EQ(SelectObject(dc, stock), a);

  EXPECT_EQ(DeleteObject(a), 1);
  EXPECT_EQ(DeleteObject(b), 1);
  EXPECT_EQ(DeleteObject(p), 1);
  EXPECT_EQ(DeleteDC(dc), 1);
  EXPECT_EQ(ReleaseDC(GetDesktopWindow(), screen), 1);
  EXPECT_EQ(ReleaseDC(GetDesktopWindow(), screen), 0);  // not borrowed any more
}

}  // namespace
}  // namespace lienzo::gdi::test
