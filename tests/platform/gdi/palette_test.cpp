// The halftone palette and reading palette entries.
#include <array>
#include <set>

#include "gdi_test_support.h"

namespace lienzo::gdi::test {
namespace {

// Checks the colours of the 256-entry halftone palette, how a requested range of entries is cut to
// what exists, and when a selected palette may be deleted. The tests hold raw handles under the
// leak-checked fixture, so each one deletes its palettes and surfaces itself.
class PaletteTest : public GdiTest {};

TEST_F(PaletteTest, HalftonePaletteHasTheDocumentedLayout) {
  const HDC dc = CreateCompatibleDC(0);
  const HPALETTE pal = CreateHalftonePalette(dc);
  ASSERT_NE(pal, 0);
  std::array<PALETTEENTRY, 256> e{};
  ASSERT_EQ(GetPaletteEntries(pal, 0, 256, e.data()), 256u);
  auto rgb = [&](int i) { return RGB(e[i].peRed, e[i].peGreen, e[i].peBlue); };
  EXPECT_EQ(rgb(0), RGB(0, 0, 0));
  EXPECT_EQ(rgb(7), RGB(192, 192, 192));
  EXPECT_EQ(rgb(255), RGB(255, 255, 255));
  EXPECT_EQ(rgb(249), RGB(255, 0, 0));
  // The 6 x 6 x 6 colour cube fills entries 10 to 225, blue changing fastest. For r = 5, g = 0, b
  // = 2 the index is 10 + 180 + 0 + 2 = 192 and the colour RGB(255, 0, 102).
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        EXPECT_EQ(rgb(10 + 36 * r + 6 * g + b), RGB(51 * r, 51 * g, 51 * b));
  std::set<int> greys;
  for (int i = 226; i < 246; ++i) {
    EXPECT_EQ(e[i].peRed, e[i].peGreen);
    EXPECT_EQ(e[i].peRed, e[i].peBlue);
    EXPECT_NE(e[i].peRed % 51, 0) << "grey " << i << " duplicates a cube level";
    greys.insert(e[i].peRed);
  }
  // The set drops duplicates, so a size of 20 proves that entries 226 to 245 are all different
  // greys.
  EXPECT_EQ(greys.size(), 20u);
  for (const PALETTEENTRY& p : e) EXPECT_EQ(p.peFlags, 0);
  DeleteObject(pal);
  DeleteDC(dc);
}

TEST_F(PaletteTest, EntriesAreClippedToThePalette) {
  const HPALETTE pal = CreateHalftonePalette(0);
  std::array<PALETTEENTRY, 8> e{};
  e.fill({9, 9, 9, 9});
  // Only entries 250 to 255 exist, so 6 of the 8 asked for are written and the filler 9 survives
  // from e[6] on.
  EXPECT_EQ(GetPaletteEntries(pal, 250, 8, e.data()), 6u);
  EXPECT_EQ(e[5].peRed, 255);  // entry 255, white
  EXPECT_EQ(e[6].peRed, 9);    // not written
  EXPECT_EQ(GetPaletteEntries(pal, 256, 1, e.data()), 0u);
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, e.data()), 0u);
  EXPECT_EQ(GetPaletteEntries(pal, 0, 1, nullptr), 256u);  // the size, to size a buffer
  DeleteObject(pal);
  EXPECT_EQ(GetPaletteEntries(pal, 0, 1, e.data()), 0u);
  // The released handles above were refused on purpose.
  testing::ResetBadLookups();
}

TEST_F(PaletteTest, PaletteSelectionIsCountedPerSurface) {
  const HDC a = CreateCompatibleDC(0);
  const HDC b = CreateCompatibleDC(0);
  const HPALETTE pal = CreateHalftonePalette(a);
  const HGDIOBJ oldA = SelectObject(a, pal);
  const HGDIOBJ oldB = SelectObject(b, pal);  // a palette may serve several surfaces
  ASSERT_NE(oldA, 0);
  EXPECT_EQ(oldA, oldB);
  EXPECT_EQ(DeleteObject(pal), 0);
  EXPECT_EQ(SelectObject(a, oldA), pal);
  EXPECT_EQ(DeleteObject(pal), 0);  // b still holds it
  // Surface b never gets its old palette back, so deleting it must drop the last hold for the next
  // DeleteObject to succeed.
  EXPECT_EQ(DeleteDC(b), 1);        // lets go of it
  EXPECT_EQ(DeleteObject(pal), 1);
  DeleteDC(a);
}

}  // namespace
}  // namespace lienzo::gdi::test
