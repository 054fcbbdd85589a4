// CopyBitmap: the shape of the copy for every kind and depth, the palette's
// fate under each option, which copy is made, what HALFTONE computes, and that
// every failure path gives back the source and releases what the call made.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "imaging/modCopyBitmap.h"
#include "platform/core/error.h"
#include "platform/gdi/gdi_access.h"
#include "tests/imaging/imaging_fixture.h"

namespace lienzo::testing {
namespace {

using gdi::testing::Call;
using gdi::testing::CallRecord;

// Runs CopyBitmap over tables of sources and arguments and compares three things with each row:
// the bitmap made, the value left in the palette argument, and the log of GDI calls. MakeSource
// paints known colours, so pixels can be compared with the source or worked out again from the
// pattern. Failures are armed after the source is made and cleared before the checks, because the
// checks use GDI too. The fixtures build on NoLeakTest, so a test deletes what a call hands back,
// and those that ask about released handles end by resetting the count of bad lookups.
enum class Src { Screen32, Section32, Section24, Section8, Mono };

// Returns the owner of the new bitmap. A source that could not be made is reported with EXPECT,
// since gtest's ASSERT needs a function returning void, so the caller still goes on with an empty
// owner.
gdi::UniqueBitmap MakeSource(Src kind, int32_t width, int32_t height) {
  gdi::UniqueBitmap b;
  switch (kind) {
    case Src::Screen32:
      b = gdi::UniqueBitmap(ScreenBitmap(width, height));
      break;
    case Src::Section32:
      b = gdi::UniqueBitmap(Section(width, height, 32));
      break;
    case Src::Section24:
      b = gdi::UniqueBitmap(Section(width, height, 24));
      break;
    case Src::Section8:
      b = gdi::UniqueBitmap(Section(width, height, 8));
      break;
    case Src::Mono:
      b = gdi::UniqueBitmap(MonoBitmap(width, height));
      break;
  }
  EXPECT_TRUE(b) << "source not made";
  if (kind == Src::Mono) {
    // One bit holds just two colours, so mono sources get black where x + y is a multiple of 3 and
    // white elsewhere: row 0 is black at 0, 3, 6 and row 1 at 2, 5, 8.
    Paint(b.get(), [](int32_t x, int32_t y) { return (x + y) % 3 ? 0xFFFFFFu : 0u; });
  } else {
    Paint(b.get(), Pattern);
  }
  return b;
}

// Rounds a row up to whole 32-bit words. Five pixels of 24 bits are 120 bits; adding 31 gives 151,
// masking leaves 128, and that is 16 bytes. The product is not checked for overflow, so it suits
// only small sizes like those in the tables.
int32_t RowBytes(int32_t width, int32_t bits) {
  return ((width * bits + 31) & ~31) / 8;
}

// --- shape of the copy ------------------------------------------------------

struct ShapeCase {
  const char* name;
  Src src;
  int32_t srcWidth, srcHeight;
  // A width, height or depth of 0 takes the source's value, and a negative size counts by its
  // magnitude. Kind 0 keeps the source's kind, 2 makes a section, and the other values used here
  // give a screen bitmap, or a mono one from a mono source.
  int32_t kind, width, height, depth;
  int32_t wantWidth, wantHeight, wantBits;
  bool wantSection;
};
// A screen copy has 32 bits whatever depth is asked: kind 7 with depth 8 still gives 32. A mono
// source stays at 1 bit for kinds 0 and 1 even when 24 or 32 is requested. Only sections take the
// requested depth, down to 1 bit at width 33.
constexpr ShapeCase kShapes[] = {
    {"AllZeroScreen", Src::Screen32, 4, 3, 0, 0, 0, 0, 4, 3, 32, false},
    {"AllZeroSection24", Src::Section24, 5, 2, 0, 0, 0, 0, 5, 2, 24, true},
    {"AllZeroSection8", Src::Section8, 6, 3, 0, 0, 0, 0, 6, 3, 8, true},
    {"AllZeroMono", Src::Mono, 33, 2, 0, 0, 0, 0, 33, 2, 1, false},
    {"NegativeWidth", Src::Screen32, 4, 3, 0, -200, 10, 0, 200, 10, 32, false},
    {"NegativeHeight", Src::Section32, 4, 3, 0, 7, -9, 0, 7, 9, 32, true},
    {"Row24Width3", Src::Section32, 10, 4, 2, 3, 4, 24, 3, 4, 24, true},
    {"Row1Width33", Src::Section32, 10, 4, 2, 33, 4, 1, 33, 4, 1, true},
    {"MonoKind1IgnoresDepth", Src::Mono, 8, 8, 1, 0, 0, 24, 8, 8, 1, false},
    {"MonoKind0IgnoresDepth", Src::Mono, 8, 8, 0, 0, 0, 32, 8, 8, 1, false},
    {"SectionToScreen", Src::Section24, 5, 2, 1, 0, 0, 0, 5, 2, 32, false},
    {"OtherKindActsAsScreen", Src::Section24, 5, 2, 7, 0, 0, 8, 5, 2, 32, false},
    {"ScreenToSection16", Src::Screen32, 5, 2, 2, 0, 0, 16, 5, 2, 16, true},
    {"ScreenToSection4", Src::Screen32, 5, 2, 2, 0, 0, 4, 5, 2, 4, true},
    {"MonoToSection", Src::Mono, 8, 2, 2, 0, 0, 0, 8, 2, 1, true},
};

class CopyShape : public NoLeakTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(CopyShape, HasTheResolvedSizeDepthAndKind) {
  const ShapeCase& c = GetParam();
  gdi::UniqueBitmap src = MakeSource(c.src, c.srcWidth, c.srcHeight);
  // Taken before the call so that the last check can show the source's pixels were not touched.
  const std::vector<gdi::COLORREF> before = Pixels(src.get());
  int32_t palette = 0;
  gdi::UniqueBitmap copy(
      CopyBitmap(src.get(), c.kind, c.width, c.height, c.depth, gdi::HALFTONE, palette, 0));
  ASSERT_TRUE(copy);
  // Option 2 is not set, so no palette may come back, even in the rows whose depth of 8 or less
  // makes the call create one.
  EXPECT_EQ(palette, 0);

  const gdi::BITMAP bm = Describe(copy.get());
  EXPECT_EQ(bm.bmWidth, c.wantWidth);
  EXPECT_EQ(bm.bmHeight, c.wantHeight);
  EXPECT_EQ(bm.bmBitsPixel, c.wantBits);
  // GDI fills bmBits only for a DIB section, so a non-zero pointer tells a section from a screen
  // or mono bitmap.
  EXPECT_EQ(bm.bmBits != 0, c.wantSection);
  if (c.wantSection) {
    // The 32-bit row rule is that of sections; other bitmaps need not follow it, so they are left
    // out.
    EXPECT_EQ(bm.bmWidthBytes, RowBytes(c.wantWidth, c.wantBits));
    const gdi::BITMAPINFO info = Format(copy.get());
    EXPECT_EQ(info.bmiHeader.biSizeImage,
              static_cast<uint32_t>(RowBytes(c.wantWidth, c.wantBits) * c.wantHeight));
  }
  // The source is given back as it was.
  EXPECT_TRUE(Selectable(src.get()));
  EXPECT_EQ(Pixels(src.get()), before);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CopyShape, ::testing::ValuesIn(kShapes),
                         [](const auto& p) { return std::string(p.param.name); });

class CopyBitmapTest : public NoLeakTest {};

TEST_F(CopyBitmapTest, RowSizesFollowWholeWords) {
  // 24 bits at width 3 need 9 bytes, kept as 12; 1 bit at width 33 needs 5, kept as 8.
  gdi::UniqueBitmap src = MakeSource(Src::Section32, 4, 4);
  int32_t palette = 0;
  gdi::UniqueBitmap rgb(CopyBitmap(src.get(), 2, 3, 5, 24, gdi::HALFTONE, palette, 0));
  gdi::UniqueBitmap mono(CopyBitmap(src.get(), 2, 33, 5, 1, gdi::HALFTONE, palette, 0));
  ASSERT_TRUE(rgb && mono);
  EXPECT_EQ(Describe(rgb.get()).bmWidthBytes, 12);
  // The image size covers the padding too: 60 bytes here rather than the 45 that the pixels need.
  EXPECT_EQ(Format(rgb.get()).bmiHeader.biSizeImage, 12u * 5);
  EXPECT_EQ(Describe(mono.get()).bmWidthBytes, 8);
  EXPECT_EQ(Format(mono.get()).bmiHeader.biSizeImage, 8u * 5);
}

TEST_F(CopyBitmapTest, ColourMasksStayOnlyAtTheSourcesDepth) {
  gdi::UniqueBitmap src(Section565(4, 3));
  ASSERT_TRUE(src);
  Paint(src.get(), Pattern);
  int32_t palette = 0;
  // With kind, size and depth all 0 the copy has the source's 16 bits, and so must keep its 5-6-5
  // layout.
  gdi::UniqueBitmap same(CopyBitmap(src.get(), 0, 0, 0, 0, gdi::HALFTONE, palette, 0));
  ASSERT_TRUE(same);
  const gdi::BITMAPINFO info = Format(same.get());
  EXPECT_EQ(info.bmiHeader.biCompression, gdi::BI_BITFIELDS);
  uint32_t masks[3] = {};
  // Under BI_BITFIELDS the colour table area starts with three 32-bit masks instead of RGBQUAD
  // entries, hence the raw copy.
  std::memcpy(masks, info.bmiColors, sizeof masks);
  EXPECT_EQ(masks[0], 0xF800u);
  EXPECT_EQ(masks[1], 0x07E0u);
  EXPECT_EQ(masks[2], 0x001Fu);
  EXPECT_EQ(Pixels(same.get()), Pixels(src.get()));

  // At 24 bits the 5-6-5 masks no longer describe the pixels, so the format must go back to BI_RGB
  // while the colours read the same.
  gdi::UniqueBitmap deeper(CopyBitmap(src.get(), 0, 0, 0, 24, gdi::HALFTONE, palette, 0));
  ASSERT_TRUE(deeper);
  EXPECT_EQ(Format(deeper.get()).bmiHeader.biCompression, gdi::BI_RGB);
  EXPECT_EQ(Describe(deeper.get()).bmBitsPixel, 24);
  EXPECT_EQ(Pixels(deeper.get()), Pixels(src.get()));
}

TEST_F(CopyBitmapTest, NegativeSizesCopyLikePositiveOnes) {
  gdi::UniqueBitmap src = MakeSource(Src::Screen32, 4, 2);
  // Width 4 is the source's own and 9 forces scaling, so the sign is tried on both.
  for (int32_t width : {4, 9}) {
    int32_t palette = 0;
    gdi::UniqueBitmap plus(CopyBitmap(src.get(), 0, width, 2, 0, gdi::HALFTONE, palette, 0));
    // StretchBlt itself mirrors when the extents differ in sign, so this shows that the signs are
    // dropped before the copy is made.
    gdi::UniqueBitmap minus(CopyBitmap(src.get(), 0, -width, -2, 0, gdi::HALFTONE, palette, 0));
    ASSERT_TRUE(plus && minus);
    EXPECT_EQ(Pixels(minus.get()), Pixels(plus.get())) << "width " << width;
    if (width == 4) {
      EXPECT_EQ(Pixels(plus.get()), Pixels(src.get())) << "not mirrored";
    }
  }
}

TEST_F(CopyBitmapTest, RefusedDepthsAndUnreadableSourcesMakeNothing) {
  gdi::UniqueBitmap src = MakeSource(Src::Screen32, 4, 4);
  gdi::UniqueBitmap gone(ScreenBitmap(2, 2));
  // The handle is kept after its bitmap is deleted, which gives a value that was once valid and
  // now names nothing.
  const gdi::HBITMAP stale = gone.get();
  gone.reset();
  gdi::UniqueBitmap notABitmap(MakePalette(Entries(4)));

  struct Case {
    gdi::HBITMAP source;
    int32_t depth;
  };
  // Depths 2, 3, 15, 64 and -1 are refused on a good source. The other rows keep depth 0 and spoil
  // the source instead: no handle, a deleted one, and a palette.
  const Case cases[] = {{src.get(), 2}, {src.get(), 15}, {src.get(), -1}, {src.get(), 64},
                        {0, 0},         {stale, 0},      {src.get(), 3},  {notABitmap.get(), 0}};
  for (const Case& c : cases) {
    int32_t palette = 0;
    gdi::testing::StartCallLog();
    EXPECT_EQ(CopyBitmap(c.source, 0, 5, 5, c.depth, gdi::HALFTONE, palette, 2), 0)
        << "depth " << c.depth;
    const std::vector<CallRecord> log = gdi::testing::StopCallLog();
    // The refusal has to come before the first surface or palette is created, so there is nothing
    // to release. Option 2 is set to show that no palette is handed back either.
    EXPECT_TRUE(Only(log, Call::CreateCompatibleDC).empty()) << "depth " << c.depth;
    EXPECT_TRUE(Only(log, Call::CreateHalftonePalette).empty());
    EXPECT_EQ(palette, 0);
  }
  // The palette passed as a source must survive the refusal.
  EXPECT_EQ(gdi::GetObjectType(notABitmap.get()), gdi::OBJ_PAL);
  // The released handles above were refused on purpose.
  gdi::testing::ResetBadLookups();
}

TEST_F(CopyBitmapTest, SourceHeldByAnotherSurfaceGivesZero) {
  gdi::UniqueBitmap src = MakeSource(Src::Screen32, 4, 4);
  const gdi::HDC holder = gdi::CreateCompatibleDC(0);
  // GDI lets a bitmap be selected into one surface at a time, so while the holder has it
  // CopyBitmap cannot select it.
  const gdi::HGDIOBJ previous = gdi::SelectObject(holder, src.get());
  ASSERT_NE(previous, 0);
  // Depth 8 would call for a palette, so the second round shows that none is handed back when the
  // source cannot be selected.
  for (int32_t depth : {0, 8}) {
    int32_t palette = 0;
    EXPECT_EQ(CopyBitmap(src.get(), 0, 0, 0, depth, gdi::HALFTONE, palette, 2), 0);
    EXPECT_EQ(palette, 0);
    EXPECT_EQ(gdi::GetSelectedBitmap(holder), src.get());
  }
  // The source is taken out of the holder before its owner deletes it at the end of the test.
  gdi::SelectObject(holder, previous);
  gdi::DeleteDC(holder);
}

// --- the palette and its fate ---------------------------------------------

enum class Back { Unchanged, NewPalette };
// Option 1 makes a new palette even if the caller brought one, 2 hands the palette used back, and
// 4 releases it when it is the caller's. Each row gives the expected fate of both palettes.
struct FateCase {
  const char* name;
  bool callerPalette;
  int32_t kind, depth, options;
  Back back;
  bool callerAlive;       // (when there is one)
  int32_t palettesAfter;  // live palettes once the call is over
  bool callerSelected;    // the caller's palette went into the copy's surface
};
// Handing back needs kind exactly 1; kinds 2 and 3 release what they made despite option 2. With 2
// | 4 the caller's palette is handed back and so not released. With 1 | 4 the new palette is the
// one used, and the caller's lives on. At 16 bits no palette is used, so option 4 has nothing to
// act on. Making a new one with 1 | 2 beside the caller's leaves two alive.
constexpr FateCase kFates[] = {
    {"MadeAndHandedBack", false, 1, 8, 2, Back::NewPalette, false, 1, false},
    {"MadeAndReleased", false, 1, 8, 0, Back::Unchanged, false, 0, false},
    {"MadeOtherKindNotHandedBack", false, 3, 8, 2, Back::Unchanged, false, 0, false},
    {"MadeForSectionNotHandedBack", false, 2, 8, 2, Back::Unchanged, false, 0, false},
    {"CallerKept", true, 1, 8, 0, Back::Unchanged, true, 1, true},
    {"CallerReleasedByOption4", true, 1, 4, 4, Back::Unchanged, false, 0, true},
    {"CallerHandedBackNotReleased", true, 1, 8, 2 | 4, Back::Unchanged, true, 1, true},
    {"NewWhileCallerHoldsOneIsReleased", true, 1, 8, 1, Back::Unchanged, true, 1, false},
    {"NewWithOption4LeavesCaller", true, 1, 8, 1 | 4, Back::Unchanged, true, 1, false},
    {"NewHandedBackBesideCaller", true, 1, 8, 1 | 2, Back::NewPalette, true, 2, false},
    {"CallerForSectionKept", true, 2, 8, 0, Back::Unchanged, true, 1, false},
    {"CallerForSectionReleasedByOption4", true, 2, 4, 4, Back::Unchanged, false, 0, false},
    {"NoPaletteAbove8Bits", true, 1, 16, 2 | 4, Back::Unchanged, true, 1, false},
};

class PaletteFate : public NoLeakTest, public ::testing::WithParamInterface<FateCase> {};

TEST_P(PaletteFate, FollowsTheOptions) {
  const FateCase& c = GetParam();
  gdi::UniqueBitmap src = MakeSource(Src::Screen32, 4, 4);
  // Held as a bare handle because some rows let the call delete it, and an owner would then delete
  // it again.
  const gdi::HPALETTE caller = c.callerPalette ? MakePalette(Entries(16)) : 0;
  int32_t palette = caller;

  gdi::testing::StartCallLog();
  gdi::UniqueBitmap copy(
      CopyBitmap(src.get(), c.kind, 0, 0, c.depth, gdi::HALFTONE, palette, c.options));
  const std::vector<CallRecord> log = gdi::testing::StopCallLog();
  ASSERT_TRUE(copy);
  copy.reset();

  // Compares handle values only: after option 4 the argument still holds the caller's number
  // although that palette is gone.
  if (c.back == Back::Unchanged) {
    EXPECT_EQ(palette, caller);
  } else {
    EXPECT_NE(palette, 0);
    EXPECT_NE(palette, caller);
    EXPECT_EQ(gdi::GetObjectType(palette), gdi::OBJ_PAL) << "handed back but released";
  }
  if (caller != 0) {
    // A deleted handle no longer reports OBJ_PAL, so one comparison covers both the kept and the
    // released case.
    EXPECT_EQ(gdi::GetObjectType(caller) == gdi::OBJ_PAL, c.callerAlive);
  }
  EXPECT_EQ(gdi::testing::LiveObjects(gdi::testing::ObjKind::Palette), c.palettesAfter);
  bool selected = false;
  // Without a caller's palette the handle is 0; the second condition keeps a selection of handle 0
  // from counting as a match.
  for (const CallRecord& r : Only(log, Call::SelectObject)) selected |= r.arg1 == caller && caller;
  EXPECT_EQ(selected, c.callerSelected);

  // Only a palette that was handed back differs from the caller's, so the two deletions cannot hit
  // the same handle.
  if (palette != caller) gdi::DeleteObject(palette);
  if (caller != 0 && c.callerAlive) gdi::DeleteObject(caller);
  // The released handles above were refused on purpose.
  gdi::testing::ResetBadLookups();
}

INSTANTIATE_TEST_SUITE_P(Fates, PaletteFate, ::testing::ValuesIn(kFates),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(CopyBitmapTest, SixteenEntryPaletteFillsTheSectionsColourTable) {
  const std::vector<gdi::PALETTEENTRY> entries = Entries(16);
  gdi::UniqueBitmap pal(MakePalette(entries));
  gdi::UniqueBitmap src(ScreenBitmap(4, 4));
  // Pixel (x, y) takes entry x + 4y, so the 4 x 4 picture uses each of the 16 entries once: (3, 2)
  // is entry 11. Every colour is then in the copy's table and nothing has to be approximated.
  auto colour = [&](int32_t x, int32_t y) {
    const gdi::PALETTEENTRY& e = entries[(x + 4 * y) % 16];
    return gdi::RGB(e.peRed, e.peGreen, e.peBlue);
  };
  Paint(src.get(), colour);

  int32_t palette = pal.get();
  gdi::testing::StartCallLog();
  gdi::UniqueBitmap copy(CopyBitmap(src.get(), 2, 0, 0, 8, gdi::HALFTONE, palette, 0));
  const std::vector<CallRecord> log = gdi::testing::StopCallLog();
  ASSERT_TRUE(copy);
  EXPECT_EQ(palette, pal.get());

  const gdi::BITMAPINFO info = Format(copy.get());
  EXPECT_EQ(info.bmiHeader.biBitCount, 8);
  // The table is as long as the palette, not the 256 entries that 8 bits would allow.
  EXPECT_EQ(info.bmiHeader.biClrUsed, 16u);
  for (size_t i = 0; i < entries.size(); ++i) {
    // A PALETTEENTRY runs red, green, blue, flags and an RGBQUAD blue, green, red, reserved, so
    // the entries are compared field by field and not as bytes.
    const gdi::RGBQUAD& q = info.bmiColors[i];
    EXPECT_EQ(q.rgbRed, entries[i].peRed) << i;
    EXPECT_EQ(q.rgbGreen, entries[i].peGreen) << i;
    EXPECT_EQ(q.rgbBlue, entries[i].peBlue) << i;
    EXPECT_EQ(q.rgbReserved, 0) << i;
  }
  // Same size with a palette is one plain copy, and every colour is in the table.
  EXPECT_EQ(Only(log, Call::BitBlt).size(), 1u);
  EXPECT_TRUE(Only(log, Call::StretchBlt).empty());
  EXPECT_EQ(Pixels(copy.get()), Pixels(src.get()));
}

TEST_F(CopyBitmapTest, HandleThatIsNoPaletteIsNeverUsedOrReleased) {
  gdi::UniqueBitmap src = MakeSource(Src::Screen32, 4, 4);
  gdi::UniqueBitmap notAPalette(ScreenBitmap(2, 2));
  // Kind 1 would select a palette into the copy's surface and kind 2 would read its colours, so
  // both uses are tried with a bitmap's handle.
  for (int32_t kind : {1, 2}) {
    int32_t palette = notAPalette.get();
    gdi::testing::StartCallLog();
    // Options 2 and 4 are both set, giving the call a reason to hand back or release the handle if
    // it took it for a palette.
    gdi::UniqueBitmap copy(CopyBitmap(src.get(), kind, 0, 0, 8, gdi::HALFTONE, palette, 2 | 4));
    const std::vector<CallRecord> log = gdi::testing::StopCallLog();
    ASSERT_TRUE(copy) << kind;
    EXPECT_EQ(palette, notAPalette.get());
    for (const CallRecord& r : log) {
      EXPECT_FALSE(r.call == Call::SelectObject && r.arg1 == notAPalette.get());
      EXPECT_FALSE(r.call == Call::DeleteObject && r.arg0 == notAPalette.get());
    }
    // Being selectable shows that the bitmap is still alive and was not left inside a work
    // surface.
    EXPECT_TRUE(Selectable(notAPalette.get()));
  }
}

// --- which copy is made ---------------------------------------------------

struct PathCase {
  const char* name;
  int32_t kind, width, height, depth, mode, options;
  // True expects one BitBlt and no stretch mode, false one StretchBlt with the mode set first on
  // the same surface.
  bool plain;
  int32_t wantMode;  // for a scaled copy
};
// The source is 6 x 4. A plain copy needs the same size, a palette (depth 1 to 8) and no option 8;
// if one is lacking the copy is scaled, even at equal size. Option 8 replaces the given mode with
// HALFTONE only when there is a palette: at depth 8 COLORONCOLOR becomes HALFTONE, at depth 24 it
// stays.
constexpr PathCase kPaths[] = {
    {"SameSizeNoPaletteScales", 0, 0, 0, 0, gdi::COLORONCOLOR, 0, false, gdi::COLORONCOLOR},
    {"SameSizeSection24Scales", 2, 0, 0, 24, gdi::BLACKONWHITE, 0, false, gdi::BLACKONWHITE},
    {"SameSizePaletteSectionPlain", 2, 0, 0, 8, gdi::COLORONCOLOR, 0, true, 0},
    {"SameSizePaletteScreenPlain", 1, 0, 0, 8, gdi::COLORONCOLOR, 0, true, 0},
    {"ExplicitSameSizePlain", 1, 6, 4, 4, gdi::COLORONCOLOR, 4, true, 0},
    {"Option8PaletteHalftone", 2, 0, 0, 8, gdi::COLORONCOLOR, 8, false, gdi::HALFTONE},
    {"Option8NoPaletteStretchMode", 2, 0, 0, 24, gdi::COLORONCOLOR, 8, false, gdi::COLORONCOLOR},
    {"ScaledPaletteStretchMode", 2, 3, 2, 8, gdi::COLORONCOLOR, 0, false, gdi::COLORONCOLOR},
    {"ScaledOption8Halftone", 1, 3, 2, 8, gdi::COLORONCOLOR, 8, false, gdi::HALFTONE},
};

class CopyPath : public NoLeakTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(CopyPath, PlainOrScaledAsTheOptionsSay) {
  const PathCase& c = GetParam();
  gdi::UniqueBitmap src = MakeSource(Src::Screen32, 6, 4);
  int32_t palette = 0;
  gdi::testing::StartCallLog();
  gdi::UniqueBitmap copy(
      CopyBitmap(src.get(), c.kind, c.width, c.height, c.depth, c.mode, palette, c.options));
  const std::vector<CallRecord> log = gdi::testing::StopCallLog();
  ASSERT_TRUE(copy);

  const auto blits = Only(log, Call::BitBlt);
  const auto stretches = Only(log, Call::StretchBlt);
  const auto modes = Only(log, Call::SetStretchBltMode);
  if (c.plain) {
    EXPECT_EQ(blits.size(), 1u);
    EXPECT_TRUE(stretches.empty());
    EXPECT_TRUE(modes.empty());
  } else {
    EXPECT_TRUE(blits.empty());
    ASSERT_EQ(stretches.size(), 1u);
    ASSERT_EQ(modes.size(), 1u);
    // The stretch mode belongs to a surface, so setting it on the source's would have no effect on
    // the copy.
    EXPECT_EQ(modes[0].arg0, stretches[0].arg0) << "mode set on another surface";
    EXPECT_EQ(modes[0].arg1, c.wantMode);
  }
  // A palette goes into the copy's surface only for copy kind exactly 1.
  const auto palettes = Only(log, Call::CreateHalftonePalette);
  // The call starts with no palette, so it makes one for a requested depth of 1 to 8 and none for
  // 0 or 24.
  ASSERT_EQ(palettes.size(), c.depth <= 8 && c.depth != 0 ? 1u : 0u);
  int32_t selections = 0;
  for (const CallRecord& r : Only(log, Call::SelectObject)) {
    // Only putting the palette in is counted. Taking it out again selects the earlier object, so
    // the palette is then the result and not the argument.
    if (!palettes.empty() && r.arg1 == palettes[0].result) ++selections;
  }
  EXPECT_EQ(selections, !palettes.empty() && c.kind == 1 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, CopyPath, ::testing::ValuesIn(kPaths),
                         [](const auto& p) { return std::string(p.param.name); });

// --- what HALFTONE computes -----------------------------------------------

TEST_F(CopyBitmapTest, HalftoneAtTheSameSizeIsExact) {
  // These sources have 24 or 32 bits and no palette comes into play, so averaging one pixel with
  // itself must give it back unchanged.
  for (Src kind : {Src::Screen32, Src::Section32, Src::Section24}) {
    gdi::UniqueBitmap src = MakeSource(kind, 7, 5);
    int32_t palette = 0;
    gdi::UniqueBitmap copy(CopyBitmap(src.get(), 0, 0, 0, 0, gdi::HALFTONE, palette, 0));
    ASSERT_TRUE(copy);
    EXPECT_EQ(Pixels(copy.get()), Pixels(src.get()));
  }
}

TEST_F(CopyBitmapTest, WholeFactorShrinkIsTheRoundedBoxAverage) {
  struct Case {
    int32_t srcW, srcH, dstW, dstH;
  };
  // In each case the source size is a whole multiple of the copy's, so every pixel of the copy
  // covers a full box of source pixels with no fractions.
  for (const Case& c :
       {Case{6, 4, 3, 2}, Case{6, 4, 2, 2}, Case{6, 4, 1, 1}, Case{9, 3, 3, 1}, Case{8, 6, 4, 3}}) {
    gdi::UniqueBitmap src = MakeSource(Src::Screen32, c.srcW, c.srcH);
    int32_t palette = 0;
    gdi::UniqueBitmap copy(CopyBitmap(src.get(), 0, c.dstW, c.dstH, 0, gdi::HALFTONE, palette, 0));
    ASSERT_TRUE(copy);
    const int32_t fx = c.srcW / c.dstW;
    const int32_t fy = c.srcH / c.dstH;
    // Pixels in one box: 6 x 4 to 2 x 2 has factors 3 and 2, so 6 pixels are averaged.
    const int32_t n = fx * fy;
    std::vector<gdi::COLORREF> want;
    for (int32_t y = 0; y < c.dstH; ++y) {
      for (int32_t x = 0; x < c.dstW; ++x) {
        int32_t r = 0, g = 0, b = 0;
        for (int32_t v = 0; v < fy; ++v) {
          for (int32_t u = 0; u < fx; ++u) {
            // The colours are worked out again from the pattern, so the expected values do not
            // depend on reading a bitmap.
            const gdi::COLORREF p = Pattern(x * fx + u, y * fy + v);
            r += gdi::GetRValue(p);
            g += gdi::GetGValue(p);
            b += gdi::GetBValue(p);
          }
        }
        // Adding n / 2 before dividing rounds to the nearest value, halves upwards: a sum of 10
        // over 4 pixels is 2.5 and gives (10 + 2) / 4 = 3.
        want.push_back(gdi::RGB(static_cast<uint8_t>((r + n / 2) / n),
                                static_cast<uint8_t>((g + n / 2) / n),
                                static_cast<uint8_t>((b + n / 2) / n)));
      }
    }
    EXPECT_EQ(Pixels(copy.get()), want)
        << c.srcW << "x" << c.srcH << " -> " << c.dstW << "x" << c.dstH;
  }
}

// --- failures -------------------------------------------------------------

struct FaultCase {
  const char* name;
  Src src;
  int32_t kind, width, depth;
  Call call;
  // How many calls of that kind succeed before the failing one. For SelectObject, 0 is the source,
  // 1 the new bitmap and 2 the palette.
  int32_t skip;
  bool result;
};
// Losing a surface, the bitmap, the format or the copy itself ends the call with 0. Losing the
// palette, its selection, its entry count, the source's colour table or the stretch mode does not,
// and a bitmap still results. The height is 4, like the source's, so width 6 at depth 8 reaches
// BitBlt while width 3 reaches StretchBlt.
constexpr FaultCase kFaults[] = {
    {"DescriptionUnreadable", Src::Screen32, 0, 3, 0, Call::GetObjectA, 0, false},
    {"SourceSurface", Src::Screen32, 0, 3, 0, Call::CreateCompatibleDC, 0, false},
    {"DestinationSurface", Src::Screen32, 0, 3, 8, Call::CreateCompatibleDC, 1, false},
    {"SelectSource", Src::Screen32, 1, 3, 8, Call::SelectObject, 0, false},
    {"SelectNewBitmap", Src::Section32, 0, 3, 8, Call::SelectObject, 1, false},
    {"SelectPaletteGoesOn", Src::Screen32, 1, 3, 8, Call::SelectObject, 2, true},
    {"MakeSection", Src::Section32, 0, 3, 0, Call::CreateDIBSection, 0, false},
    {"MakeScreenBitmap", Src::Screen32, 1, 3, 8, Call::CreateCompatibleBitmap, 0, false},
    {"MakeMonoBitmap", Src::Mono, 1, 3, 0, Call::CreateBitmap, 0, false},
    {"FormatQuery", Src::Screen32, 2, 3, 8, Call::GetDIBits, 0, false},
    {"ColourTableQueryGoesOn", Src::Section8, 2, 3, 8, Call::GetDIBits, 1, true},
    {"Stretch", Src::Section24, 0, 3, 8, Call::StretchBlt, 0, false},
    {"PlainCopy", Src::Screen32, 2, 6, 8, Call::BitBlt, 0, false},
    {"NoHalftonePaletteGoesOn", Src::Screen32, 1, 6, 8, Call::CreateHalftonePalette, 0, true},
    {"PaletteCountGoesOn", Src::Screen32, 2, 6, 8, Call::GetObjectA, 1, true},
    {"StretchModeGoesOn", Src::Screen32, 0, 3, 0, Call::SetStretchBltMode, 0, true},
};

class CopyFault : public NoLeakTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CopyFault, ReleasesEverySurfaceAndGivesTheSourceBack) {
  const FaultCase& c = GetParam();
  gdi::UniqueBitmap src = MakeSource(c.src, 6, 4);
  const std::vector<gdi::COLORREF> before = Pixels(src.get());
  int32_t palette = 0;
  // Armed after the source has been painted and read, so those calls neither fail nor use up the
  // skip.
  gdi::testing::FailNext(c.call, c.skip);
  gdi::UniqueBitmap copy(
      CopyBitmap(src.get(), c.kind, c.width, 4, c.depth, gdi::HALFTONE, palette, 0));
  // Cleared at once, so a failure still pending cannot strike the checks below.
  gdi::testing::ClearFailures();
  EXPECT_EQ(static_cast<bool>(copy), c.result);
  // Options are 0, so a palette made on the way is not handed back; the last line of the test
  // shows that it was released as well.
  EXPECT_EQ(palette, 0);
  copy.reset();
  EXPECT_TRUE(Selectable(src.get()));
  EXPECT_EQ(Pixels(src.get()), before);
  EXPECT_EQ(gdi::testing::LiveObjects(gdi::testing::ObjKind::Surface), 0);
  EXPECT_EQ(gdi::testing::LiveObjects(gdi::testing::ObjKind::Palette), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, CopyFault, ::testing::ValuesIn(kFaults),
                         [](const auto& p) { return std::string(p.param.name); });

// Arguments that break the size arithmetic, the colour table or the allocation, with the error
// thrown or, without one, whether a bitmap results.
struct ErrorCase {
  const char* name;
  int32_t kind, width, height, depth;
  int32_t callerEntries;  // 0: hPalette holds 0
  int32_t options;
  int32_t error;  // 0: no error
  bool made;      // (without an error) a bitmap results
  bool callerAlive;
};
// Each overflow row breaks a different step. 100,000,000 x 32 bits is 3,200,000,000, past
// 2,147,483,647; INT32_MAX x 1 fits until 31 is added; 1000 pixels of 32 bits make rows of 4000
// bytes, and 10,000,000 rows overflow the total. A palette of 256 entries fills the table and the
// 257th raises error 9. The last two rows stay within 32 bits, the section at 240,000,000 x 2 =
// 480,000,000 bytes, so the bitmap cannot be made but no error is thrown.
constexpr ErrorCase kErrors[] = {
    {"AbsOfMinWidth", 0, INT32_MIN, 4, 0, 0, 0, 6, false, false},
    {"AbsOfMinHeight", 2, 4, INT32_MIN, 8, 0, 0, 6, false, false},
    {"DepthTimesWidth", 2, 100'000'000, 1, 32, 0, 0, 6, false, false},
    {"PlusThirtyOne", 2, INT32_MAX, 1, 1, 0, 0, 6, false, false},
    {"RowTimesHeight", 2, 1000, 10'000'000, 32, 0, 0, 6, false, false},
    {"WithMadePalette", 2, 300'000'000, 1, 8, 0, 2, 6, false, false},
    {"WithCallerPalette", 2, 300'000'000, 1, 8, 16, 0, 6, false, true},
    {"WithCallerPaletteOption4", 2, 600'000'000, 1, 4, 16, 4, 6, false, false},
    {"Entry257", 2, 4, 4, 8, 300, 0, 9, false, true},
    {"Entry257Option4", 2, 4, 4, 8, 257, 4, 9, false, false},
    {"Exactly256Entries", 2, 4, 4, 8, 256, 0, 0, true, true},
    {"TooLargeForTheLayer", 1, 100'000'000, 1, 0, 0, 0, 0, false, false},
    {"SectionTooLargeForTheLayer", 2, 60'000'000, 2, 32, 0, 0, 0, false, false},
};

class CopyError : public NoLeakTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CopyError, ReleasesWhatTheCallMade) {
  const ErrorCase& c = GetParam();
  gdi::UniqueBitmap src = MakeSource(Src::Section32, 4, 4);
  // A bare handle again, since option 4 deletes this palette even when the call ends in an error.
  const gdi::HPALETTE caller = c.callerEntries ? MakePalette(Entries(c.callerEntries)) : 0;
  int32_t palette = caller;
  int32_t error = 0;
  // Stays 0 when the call throws, so the owner built after the handler is empty in that case.
  gdi::HBITMAP result = 0;
  try {
    result = CopyBitmap(src.get(), c.kind, c.width, c.height, c.depth, gdi::HALFTONE, palette,
                        c.options);
  } catch (const rt::Error& e) {
    error = e.number();
  }
  gdi::UniqueBitmap copy(result);
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(static_cast<bool>(copy), c.made);
  // With 256 entries the count equals the full 8-bit table, the largest that is accepted.
  if (c.made && c.callerEntries == 256) {
    EXPECT_EQ(Format(copy.get()).bmiHeader.biClrUsed, 256u);
  }
  // An error leaves the argument as it was: the row with option 2 and no caller's palette still
  // ends with 0, and a palette released by option 4 keeps its old number here.
  EXPECT_EQ(palette, caller);
  copy.reset();
  EXPECT_TRUE(Selectable(src.get()));
  EXPECT_EQ(gdi::testing::LiveObjects(gdi::testing::ObjKind::Surface), 0);
  // The copy was dropped above, so a count above one would be a bitmap that the call made and left
  // behind.
  EXPECT_EQ(gdi::testing::LiveObjects(gdi::testing::ObjKind::Bitmap), 1) << "only the source";
  if (caller != 0) {
    EXPECT_EQ(gdi::GetObjectType(caller) == gdi::OBJ_PAL, c.callerAlive);
    if (c.callerAlive) gdi::DeleteObject(caller);
  }
  // The released handles above were refused on purpose.
  gdi::testing::ResetBadLookups();
}

INSTANTIATE_TEST_SUITE_P(Errors, CopyError, ::testing::ValuesIn(kErrors),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace lienzo::testing
