/*
 * Checks icon handles: an icon keeps its own copy of the bitmaps it is made from, hands out new
 * ones on request, draws through its mask, and refuses null, forged and destroyed handles. The
 * fixture builds one small icon before a test and destroys it afterwards, so a test starts with no
 * live bitmap and must release those it asks for. Paint carries pixels in and out, both when the
 * icon is built and when its parts or a drawing target are inspected. The last test runs without
 * the fixture and destroys its icon itself.
 */
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_testing.h"
#include "tests/support/leak_check.h"
#include "tests/support/screen_bitmap.h"

namespace lienzo::gdi {
namespace {

using lienzo::testing::ScreenBitmap;
using testing::LiveObjects;
using testing::LiveObjectsTotal;
using testing::ObjKind;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGreen = RGB(0, 200, 0);

// Paints a bitmap through a temporary surface.
template <class Fn>
void Paint(HBITMAP bmp, Fn fn) {
  const HDC dc = CreateCompatibleDC(0);
  const HGDIOBJ old = SelectObject(dc, bmp);
  fn(dc);
  // The old object goes back before the surface is deleted, so the bitmap comes out unselected and
  // its caller can delete it.
  SelectObject(dc, old);
  DeleteDC(dc);
}

class IconTest : public lienzo::testing::LeakCheckedTest {
 protected:
  void SetUp() override {
    // A 4 x 3 green icon whose left column is transparent.
    ICONINFO info{1, 0, 0, CreateBitmap(4, 3, 1, 1, nullptr), ScreenBitmap(4, 3)};
    Paint(info.hbmMask, [](HDC dc) {
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) SetPixelV(dc, x, y, x == 0 ? kWhite : kBlack);
    });
    Paint(info.hbmColor, [](HDC dc) {
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) SetPixelV(dc, x, y, kGreen);
    });
    icon_ = CreateIconIndirect(&info);
    // With both sources gone, whatever the tests later read from the icon must come from its own
    // data.
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
  }
  void TearDown() override {
    if (icon_) {
      EXPECT_TRUE(DestroyIcon(icon_));
    }
  }
  HICON icon_ = 0;
};

TEST_F(IconTest, IconKeepsNoBitmapsOfItsOwn) {
  ASSERT_NE(icon_, 0);
  EXPECT_EQ(LiveObjects(ObjKind::Icon), 1);
  EXPECT_EQ(LiveObjects(ObjKind::Bitmap), 0);
  EXPECT_NE(GetObjectType(icon_), OBJ_BITMAP);
}

TEST_F(IconTest, InfoHandsOutTwoNewBitmaps) {
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon_, &info));
  EXPECT_EQ(info.fIcon, 1);
  EXPECT_EQ(LiveObjects(ObjKind::Bitmap), 2);
  BITMAP mask{}, color{};
  ASSERT_EQ(GetObjectA(info.hbmMask, sizeof mask, &mask), static_cast<int32_t>(sizeof mask));
  ASSERT_EQ(GetObjectA(info.hbmColor, sizeof color, &color), static_cast<int32_t>(sizeof color));
  EXPECT_EQ(mask.bmBitsPixel, 1);
  EXPECT_EQ(mask.bmWidth, 4);
  EXPECT_EQ(color.bmWidth, 4);
  EXPECT_EQ(color.bmHeight, 3);
  Paint(info.hbmMask, [](HDC dc) {
    EXPECT_EQ(GetPixel(dc, 0, 1), kWhite);
    EXPECT_EQ(GetPixel(dc, 1, 1), kBlack);
  });
  Paint(info.hbmColor, [](HDC dc) { EXPECT_EQ(GetPixel(dc, 2, 2), kGreen); });
  EXPECT_TRUE(DeleteObject(info.hbmMask));
  EXPECT_TRUE(DeleteObject(info.hbmColor));
}

TEST_F(IconTest, DrawingLeavesMaskedPixelsAlone) {
  const HBITMAP target = ScreenBitmap(8, 6);
  Paint(target, [this](HDC dc) {
    RECT all{0, 0, 8, 6};
    FillRectColor(dc, &all, kWhite);
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon_, 8, 6));  // doubled
    // At twice the size an icon pixel covers 2 x 2 target pixels: transparent column 0 leaves x 0
    // and 1 white, and x 2 is the first green column.
    EXPECT_EQ(GetPixel(dc, 0, 0), kWhite);
    EXPECT_EQ(GetPixel(dc, 1, 5), kWhite);
    EXPECT_EQ(GetPixel(dc, 2, 0), kGreen);
    EXPECT_EQ(GetPixel(dc, 7, 5), kGreen);
  });
  DeleteObject(target);
}

TEST_F(IconTest, BadHandlesFailCleanly) {
  ICONINFO info{};
  EXPECT_FALSE(GetIconInfo(0, &info));
  EXPECT_FALSE(GetIconInfo(icon_ + 1, &info));
  EXPECT_FALSE(DestroyIcon(0));
  // Only the forged handle counts as stale; the two null handles do not.
  EXPECT_EQ(testing::CountBadLookups().stale, 1) << "the forged icon";
  testing::ResetBadLookups();
  testing::FailNext(testing::Call::GetIconInfo);
  EXPECT_FALSE(GetIconInfo(icon_, &info));
  EXPECT_EQ(LiveObjects(ObjKind::Bitmap), 0);
  ICONINFO noMask{1, 0, 0, 0, 0};
  EXPECT_EQ(CreateIconIndirect(&noMask), 0);
}

TEST(IconLifetime, DestroyedIconIsStale) {
  ICONINFO info{1, 0, 0, CreateBitmap(2, 4, 1, 1, nullptr), 0};  // monochrome: AND over XOR
  const HICON icon = CreateIconIndirect(&info);
  DeleteObject(info.hbmMask);
  ASSERT_NE(icon, 0);
  ICONINFO out{};
  ASSERT_TRUE(GetIconInfo(icon, &out));
  BITMAP bm{};
  // The 2 x 4 mask stacks two 2 x 2 halves, so the colour bitmap handed out is 2 high.
  GetObjectA(out.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmHeight, 2) << "a monochrome icon is half its mask's height";
  DeleteObject(out.hbmMask);
  DeleteObject(out.hbmColor);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_EQ(LiveObjectsTotal(), 0);
}

}  // namespace
}  // namespace lienzo::gdi
