/*
 * Checks the embedded toolbox bitmap at two levels: the raw bytes returned by ResourceData, and
 * the GDI bitmap that LoadResPicture builds from them. The byte test reads the BMP headers field
 * by field, and the picture test selects the bitmap into a memory device context and samples its
 * pixels. Other tests cover ids that do not exist and a section GDI refuses to create. A bitmap
 * that loads belongs to the caller, who must delete it.
 */
#include "resources/resources.h"

#include <gtest/gtest.h>

#include "platform/core/error.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_testing.h"
#include "tests/support/leak_check.h"

namespace lienzo::rt {
namespace {

namespace gt = gdi::testing;

// Needs at + 3 to lie inside the span, which does not check the index. The top byte is made
// unsigned first, because shifting it by 24 as an int could reach the sign bit.
uint32_t Le32(std::span<const uint8_t> d, size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

using Resources = lienzo::testing::LeakCheckedTest;

TEST_F(Resources, ToolboxDataIsA16By15FourBitBmp) {
  const auto data = ResourceData(kToolboxBitmapId);
  // File header, info header, 16 palette entries of 4 bytes, then 15 rows: 14 + 40 + 64 + 120 =
  // 238. A row of 16 pixels at 4 bits is 8 bytes, already a multiple of four, so it needs no
  // padding.
  ASSERT_EQ(data.size(), 14u + 40u + 16u * 4u + 8u * 15u);
  EXPECT_EQ(data[0], 'B');
  EXPECT_EQ(data[1], 'M');
  EXPECT_EQ(Le32(data, 2), data.size());
  EXPECT_EQ(Le32(data, 10), 118u);  // pixels right after the 16-entry colour table
  EXPECT_EQ(Le32(data, 18), 16u);
  EXPECT_EQ(Le32(data, 22), 15u);
  EXPECT_EQ(data[28], 4);  // bits per pixel
  EXPECT_EQ(Le32(data, 46), 16u);
}

TEST_F(Resources, UnknownIdsAreError326) {
  for (int32_t id : {0, -1, 1, 29999, 30001, 101}) {
    // The first pass asks for the raw bytes and the second for the picture; both must report a
    // missing id alike.
    for (int pass = 0; pass < 2; ++pass) {
      try {
        if (pass == 0) {
          ResourceData(id);
        } else {
          LoadResPicture(id);
        }
        // Non-fatal, so the remaining ids are still tried.
        ADD_FAILURE() << "found resource " << id;
      } catch (const Error& e) {
        EXPECT_EQ(e.number(), 326);
        EXPECT_EQ(e.description(), "Resource with identifier not found");
      }
    }
  }
}

TEST_F(Resources, ToolboxBitmapIsAFourBitSectionWithOurPicture) {
  const gdi::HBITMAP bmp = LoadResPicture(kToolboxBitmapId);
  ASSERT_NE(bmp, 0);
  gdi::BITMAP info{};
  ASSERT_EQ(gdi::GetObjectA(bmp, sizeof info, &info), static_cast<int32_t>(sizeof info));
  EXPECT_EQ(info.bmWidth, 16);
  EXPECT_EQ(info.bmHeight, 15);
  EXPECT_EQ(info.bmBitsPixel, 4);
  EXPECT_NE(info.bmBits, 0u) << "a device-independent section";

  const gdi::HDC dc = gdi::CreateCompatibleDC(0);
  ASSERT_NE(dc, 0);
  // The previous bitmap is kept so it can be put back, since a bitmap should not be deleted while
  // a device context holds it.
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, bmp);
  ASSERT_NE(old, 0);
  struct Pixel {
    int32_t x, y;
    gdi::COLORREF color;
  };
  // Rows count from the top here, although a BMP with a positive height stores its bottom row
  // first, so a flipped picture would fail. Column 16 is one past the right edge.
  const Pixel pixels[] = {
      {0, 0, gdi::RGB(0, 0, 0)},        // outline
      {15, 14, gdi::RGB(0, 0, 0)},      // outline, last pixel
      {1, 1, gdi::RGB(128, 128, 0)},    // frame
      {3, 3, gdi::RGB(128, 128, 128)},  // inner edge
      {4, 4, gdi::RGB(0, 255, 255)},    // sky
      {9, 4, gdi::RGB(255, 255, 0)},    // sun
      {10, 5, gdi::RGB(255, 255, 0)},   // sun
      {7, 6, gdi::RGB(255, 255, 255)},  // snow on the peak
      {11, 9, gdi::RGB(0, 255, 0)},     // grass
      {4, 10, gdi::RGB(0, 128, 0)},     // ground
      {16, 0, gdi::CLR_INVALID},        // outside
  };
  for (const auto& p : pixels) {
    EXPECT_EQ(gdi::GetPixel(dc, p.x, p.y), p.color) << p.x << "," << p.y;
  }
  EXPECT_EQ(gdi::SelectObject(dc, old), bmp);
  EXPECT_TRUE(gdi::DeleteDC(dc));
  EXPECT_TRUE(gdi::DeleteObject(bmp));
}

TEST_F(Resources, SectionRefusedIsOutOfMemoryWithoutLeak) {
  // Only the next call fails, which is why the second load below can succeed.
  gt::FailNext(gt::Call::CreateDIBSection);
  try {
    LoadResPicture(kToolboxBitmapId);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 7);
  }
  // The next attempt works again.
  const gdi::HBITMAP bmp = LoadResPicture(kToolboxBitmapId);
  EXPECT_NE(bmp, 0);
  EXPECT_TRUE(gdi::DeleteObject(bmp));
}

}  // namespace
}  // namespace lienzo::rt
