// Picture objects: which descriptions are accepted, reference counting and
// ownership of the handle, natural sizes, and drawing into a surface with the
// surface left as it was.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_access.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/gdi/handle_table.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/owners.h"
#include "platform/ole/picture.h"
#include "tests/support/leak_check.h"
#include "tests/support/metafile_builder.h"
#include "tests/support/screen_bitmap.h"

namespace lienzo::ole {
namespace {

using gdi::testing::Call;
using gdi::testing::CallRecord;
using lienzo::testing::ScreenBitmap;

using PictureTest = lienzo::testing::LeakCheckedTest;

// Gives each pixel of a small bitmap its own colour, so that a shifted, mirrored or swapped copy
// shows up; Pattern(1, 1) is (49, 93, 170). The casts wrap beyond 255, for example green from y =
// 3 on, but the bitmaps drawn here stay below that.
gdi::COLORREF Pattern(int32_t x, int32_t y) {
  return gdi::RGB(static_cast<uint8_t>(40 * x + 8 * y + 1), static_cast<uint8_t>(90 * y + 3 * x),
                  static_cast<uint8_t>(250 - 30 * x - 50 * y));
}
// Differs from every Pattern colour used here: red is 9 only at (0, 1), where green is 90, so an
// untouched pixel cannot pass for a drawn one.
constexpr gdi::COLORREF kBackground = gdi::RGB(9, 8, 7);

// A screen-format bitmap in a memory surface, released in order at the end.
struct Target {
  Target(int32_t width, int32_t height) {
    bitmapOwner.reset(ScreenBitmap(width, height));
    surface.reset(gdi::CreateCompatibleDC(0));
    // The selection needs both handles, so it comes after the surface and the bitmap are made; the
    // fill then reaches the bitmap through the surface.
    selection = gdi::SelectionScope(dc(), bitmap());
    const gdi::RECT all{0, 0, width, height};
    gdi::FillRectColor(dc(), &all, kBackground);
  }
  gdi::HDC dc() const { return surface.get(); }
  gdi::HBITMAP bitmap() const { return bitmapOwner.get(); }
  // The order of these three members matters. They are destroyed from the last to the first: the
  // selection ends, then the bitmap goes, then the surface. With the selection declared earlier,
  // the bitmap would be deleted while still selected.
  gdi::UniqueDc surface;
  gdi::UniqueBitmap bitmapOwner;
  gdi::SelectionScope selection;
};

// The caller owns the bitmap returned, unless a picture created with a nonzero own flag takes it
// over.
gdi::HBITMAP PatternBitmap(int32_t width, int32_t height) {
  const gdi::HBITMAP b = ScreenBitmap(width, height);
  const gdi::HDC dc = gdi::CreateCompatibleDC(0);
  const gdi::HGDIOBJ previous = gdi::SelectObject(dc, b);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) gdi::SetPixelV(dc, x, y, Pattern(x, y));
  }
  // The bitmap must leave this surface before it is returned, because Render selects it into a
  // surface of its own and fails while another one holds it.
  gdi::SelectObject(dc, previous);
  gdi::DeleteDC(dc);
  return b;
}

// Puts a palette straight into the handle table. The tests need only a handle of the palette kind,
// so its entries are sized but given no colours. The caller deletes it.
gdi::HPALETTE MakePalette(int32_t count) {
  auto palette = std::make_unique<gdi::detail::Palette>();
  palette->entries.resize(static_cast<size_t>(count));
  return gdi::detail::Table().Add(std::move(palette));
}

// An icon of `width` x `height` Pattern colours whose first column is transparent.
gdi::HICON MakeIcon(int32_t width, int32_t height) {
  const gdi::HBITMAP color = PatternBitmap(width, height);
  const gdi::HBITMAP mask = gdi::CreateBitmap(width, height, 1, 1, nullptr);
  const gdi::HDC dc = gdi::CreateCompatibleDC(0);
  const gdi::HGDIOBJ previous = gdi::SelectObject(dc, mask);
  for (int32_t y = 0; y < height; ++y) {
    // White in the mask means transparent and black means opaque. The colour bitmap keeps its
    // Pattern values in column 0 as well, so a drawing that ignored the mask would show them.
    for (int32_t x = 0; x < width; ++x) gdi::SetPixelV(dc, x, y, x == 0 ? 0xFFFFFF : 0);
  }
  gdi::SelectObject(dc, previous);
  gdi::DeleteDC(dc);
  const gdi::ICONINFO info{1, 0, 0, mask, color};
  const gdi::HICON icon = gdi::CreateIconIndirect(&info);
  // The icon has its own copy by now. Deleting both bitmaps leaves the icon as the one handle the
  // caller has to release, which the live object counts in the tests rely on.
  gdi::DeleteObject(mask);
  gdi::DeleteObject(color);
  return icon;
}

// Asking about a released handle is itself a refused lookup, so a test that expects false here
// calls ResetBadLookups before it ends.
bool Alive(gdi::HBITMAP b) {
  return gdi::GetObjectType(b) == gdi::OBJ_BITMAP;
}

// The kind of handle a description case is given, chosen apart from the picture type so that the
// two can disagree.
enum class With { Nothing, Bitmap, Palette, Surface, Stale, Wmf, Emf, Icon };

// Releases a handle with the call that fits its kind. Bitmaps, palettes and stale handles share
// the default branch; for a stale one DeleteObject has nothing left to delete, and the caller
// clears the bad lookup afterwards. A zero handle, as With::Nothing gives, returns at once.
void Destroy(With kind, gdi::HANDLE h) {
  if (h == 0) return;
  switch (kind) {
    case With::Surface:
      gdi::DeleteDC(h);
      break;
    case With::Wmf:
      gdi::DeleteMetaFile(h);
      break;
    case With::Emf:
      gdi::DeleteEnhMetaFile(h);
      break;
    case With::Icon:
      gdi::DestroyIcon(h);
      break;
    default:
      gdi::DeleteObject(h);
      break;
  }
}

// A bitmap description is 16 bytes long and carries the palette in field4; 0 there means no
// palette.
PICTDESC BitmapDesc(gdi::HBITMAP b, gdi::HPALETTE palette = 0) {
  PICTDESC d;
  d.cbSizeofstruct = 16;
  d.picType = PICTYPE_BITMAP;
  d.handle = b;
  d.field4 = palette;
  return d;
}

// Makes a picture that is expected to succeed. The pointer takes over the reference the call hands
// out, so the count stays at 1. On failure the test is marked failed but goes on with an empty
// pointer, which is why callers assert on the result before using it.
PicturePtr Create(const PICTDESC& desc, int32_t own) {
  IPicture* raw = nullptr;
  EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, own, &raw), rt::S_OK);
  return PicturePtr(raw);
}

// --- which descriptions make a picture --------------------------------------

struct DescCase {
  const char* name;
  uint32_t size;
  uint32_t type;
  With handle;
  bool otherInterface;
  HRESULT want;
};
constexpr rt::Guid kOtherIID = rt::MakeGuid("{7BF80981-BF32-101A-8BBB-00AA00300CAB}");
// The accepted sizes are 16 for a bitmap, 20 for a metafile, 12 for an enhanced metafile or an
// icon, and 8 for the empty picture. Each refused row breaks a single rule: a row that fails on
// its handle has the right size for its type, and a row that fails on its size has the right
// handle. Keep new rows that way, or a refusal no longer shows which check made it.
constexpr DescCase kDescs[] = {
    {"Bitmap", 16, PICTYPE_BITMAP, With::Bitmap, false, rt::S_OK},
    {"BitmapShortRecord", 12, PICTYPE_BITMAP, With::Bitmap, false, rt::E_INVALIDARG},
    {"BitmapLongRecord", 20, PICTYPE_BITMAP, With::Bitmap, false, rt::E_INVALIDARG},
    {"MetafileTypeOnBitmap", 20, PICTYPE_METAFILE, With::Bitmap, false, rt::E_INVALIDARG},
    {"EnhMetafileTypeOnBitmap", 12, PICTYPE_ENHMETAFILE, With::Bitmap, false, rt::E_INVALIDARG},
    {"IconTypeOnBitmap", 12, PICTYPE_ICON, With::Bitmap, false, rt::E_INVALIDARG},
    {"BitmapTypeOnPalette", 16, PICTYPE_BITMAP, With::Palette, false, rt::E_INVALIDARG},
    {"BitmapTypeOnSurface", 16, PICTYPE_BITMAP, With::Surface, false, rt::E_INVALIDARG},
    {"BitmapTypeOnStaleHandle", 16, PICTYPE_BITMAP, With::Stale, false, rt::E_INVALIDARG},
    {"BitmapTypeOnNoHandle", 16, PICTYPE_BITMAP, With::Nothing, false, rt::E_INVALIDARG},
    {"BitmapTypeOnIcon", 16, PICTYPE_BITMAP, With::Icon, false, rt::E_INVALIDARG},
    {"Metafile", 20, PICTYPE_METAFILE, With::Wmf, false, rt::S_OK},
    {"MetafileShortRecord", 16, PICTYPE_METAFILE, With::Wmf, false, rt::E_INVALIDARG},
    {"MetafileTypeOnEnhMetafile", 20, PICTYPE_METAFILE, With::Emf, false, rt::E_INVALIDARG},
    {"EnhMetafile", 12, PICTYPE_ENHMETAFILE, With::Emf, false, rt::S_OK},
    {"EnhMetafileLongRecord", 16, PICTYPE_ENHMETAFILE, With::Emf, false, rt::E_INVALIDARG},
    {"EnhMetafileTypeOnMetafile", 12, PICTYPE_ENHMETAFILE, With::Wmf, false, rt::E_INVALIDARG},
    {"Icon", 12, PICTYPE_ICON, With::Icon, false, rt::S_OK},
    {"IconLongRecord", 16, PICTYPE_ICON, With::Icon, false, rt::E_INVALIDARG},
    {"IconTypeOnMetafile", 12, PICTYPE_ICON, With::Wmf, false, rt::E_INVALIDARG},
    {"IconTypeOnPalette", 12, PICTYPE_ICON, With::Palette, false, rt::E_INVALIDARG},
    {"UnknownType", 16, 9, With::Bitmap, false, rt::E_INVALIDARG},
    {"None", 8, PICTYPE_NONE, With::Nothing, false, rt::S_OK},
    {"NoneWithAHandle", 8, PICTYPE_NONE, With::Bitmap, false, rt::E_INVALIDARG},
    {"OtherInterface", 16, PICTYPE_BITMAP, With::Bitmap, true, rt::E_NOINTERFACE},
};

// Joins the leak check of PictureTest with the case parameter, which TEST_P needs.
class PictureDesc : public PictureTest, public ::testing::WithParamInterface<DescCase> {};

TEST_P(PictureDesc, IsAcceptedOnlyWhenSizeTypeAndHandleAgree) {
  const DescCase& c = GetParam();
  // Made and released in every case, though only With::Stale passes it on.
  const gdi::HBITMAP stale = ScreenBitmap(1, 1);
  gdi::DeleteObject(stale);
  const gdi::HANDLE handle = [&]() -> gdi::HANDLE {
    switch (c.handle) {
      case With::Nothing:
        return 0;
      case With::Bitmap:
        return ScreenBitmap(3, 2);
      case With::Palette:
        return MakePalette(4);
      case With::Surface:
        return gdi::CreateCompatibleDC(0);
      case With::Stale:
        return stale;
      case With::Wmf:
        return testing::MakeWmf({{1, 1, 0xFF}});
      case With::Emf:
        return testing::MakeEmf({{1, 1, 0xFF}});
      case With::Icon:
        return MakeIcon(3, 2);
    }
    return 0;
  }();
  // Counted after the handle is made, so the handle itself is included and the later comparisons
  // see only what the picture adds or releases.
  const int32_t live = gdi::testing::LiveObjectsTotal();

  PICTDESC desc;
  desc.cbSizeofstruct = c.size;
  desc.picType = c.type;
  desc.handle = handle;
  // Starts as a wrong but non-null pointer, so that a refusal which leaves it untouched can be
  // told from one that clears it.
  IPicture* raw = reinterpret_cast<IPicture*>(&desc);  // must be overwritten
  // The own flag is set in all cases, the refused ones too, so the count at the end also shows
  // that a refusal does not take the handle.
  const HRESULT hr =
      OleCreatePictureIndirect(&desc, c.otherInterface ? kOtherIID : IID_IPicture, -1, &raw);
  EXPECT_EQ(hr, c.want);
  if (hr != rt::S_OK) {
    EXPECT_EQ(raw, nullptr) << "out not cleared";
    // If the call failed to clear the pointer, the smart pointer below would release something
    // that is not a picture; the expectation above has already reported it.
    raw = nullptr;
  }
  PicturePtr picture(raw);
  EXPECT_EQ(static_cast<bool>(picture), hr == rt::S_OK);
  if (picture) {
    EXPECT_EQ(picture->Type(), c.type);
    EXPECT_EQ(picture->Handle(), handle);
  }
  // Measuring an icon makes bitmaps; none of them may stay.
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), live);
  picture.reset();
  // An owning picture takes its handle along; a refused description leaves
  // the handle to its caller, own flag or not.
  const bool owned = hr == rt::S_OK && handle != 0;
  // For the Bitmap row the count drops by one with the picture. For the None row the call
  // succeeds, but there is no handle to release, so the count stays the same.
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), live - (owned ? 1 : 0));
  if (!owned) Destroy(c.handle, handle);
  // The released handles above were refused on purpose.
  gdi::testing::ResetBadLookups();
}

INSTANTIATE_TEST_SUITE_P(Descriptions, PictureDesc, ::testing::ValuesIn(kDescs),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PictureTest, NullArguments) {
  const gdi::HBITMAP bitmap = ScreenBitmap(2, 2);
  const PICTDESC desc = BitmapDesc(bitmap);
  EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, -1, nullptr), rt::E_POINTER);
  // Without a place for the result the call must not take the bitmap, although the own flag asks
  // for it.
  EXPECT_TRUE(Alive(bitmap));
  // No description at all is the empty picture.
  IPicture* raw = nullptr;
  ASSERT_EQ(OleCreatePictureIndirect(nullptr, IID_IPicture, -1, &raw), rt::S_OK);
  PicturePtr empty(raw);
  EXPECT_EQ(empty->Type(), PICTYPE_NONE);
  EXPECT_EQ(empty->Handle(), 0);
  gdi::DeleteObject(bitmap);
}

TEST_F(PictureTest, BitmapPaletteMustBeAPalette) {
  const gdi::HBITMAP bitmap = ScreenBitmap(2, 2);
  const gdi::HBITMAP other = ScreenBitmap(2, 2);
  // A live bitmap stands where the palette belongs, so the handle is valid but of the wrong kind.
  const PICTDESC bad = BitmapDesc(bitmap, other);
  IPicture* raw = nullptr;
  EXPECT_EQ(OleCreatePictureIndirect(&bad, IID_IPicture, -1, &raw), rt::E_INVALIDARG);
  EXPECT_EQ(raw, nullptr);

  const gdi::HPALETTE palette = MakePalette(16);
  {
    // Uses the same bitmap again, which works only because the refused call above left it alive.
    PicturePtr picture = Create(BitmapDesc(bitmap, palette), -1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Palette(), palette);
  }
  EXPECT_FALSE(Alive(bitmap));
  EXPECT_EQ(gdi::GetObjectType(palette), gdi::OBJ_PAL) << "the palette is not the picture's";
  gdi::DeleteObject(palette);
  gdi::DeleteObject(other);
  // The released handles above were refused on purpose.
  gdi::testing::ResetBadLookups();
}

// --- counting and ownership -----------------------------------------------

TEST_F(PictureTest, OwnedHandleGoesWithTheLastReference) {
  // Any nonzero flag hands the bitmap over, so -1 and 1 act alike; with 0 it outlives the picture
  // and is deleted below.
  for (int32_t own : {-1, 1, 0}) {
    const gdi::HBITMAP bitmap = ScreenBitmap(4, 4);
    PicturePtr picture = Create(BitmapDesc(bitmap), own);
    ASSERT_TRUE(picture);
    IPicture* p = picture.get();
    // Create left one reference, so the first AddRef returns 2. The two releases bring the count
    // back to 1, and the bitmap must live until reset drops that last one.
    EXPECT_EQ(p->AddRef(), 2u);
    EXPECT_EQ(p->AddRef(), 3u);
    EXPECT_EQ(p->Release(), 2u);
    EXPECT_EQ(p->Release(), 1u);
    EXPECT_TRUE(Alive(bitmap));
    picture.reset();
    EXPECT_EQ(Alive(bitmap), own == 0) << "own " << own;
    if (own == 0) gdi::DeleteObject(bitmap);
  }
  // The released handles above were refused on purpose.
  gdi::testing::ResetBadLookups();
}

TEST_F(PictureTest, EmptyPictureHasNoSizeAndDrawsNothing) {
  PICTDESC none;
  // The type and the handle keep the values PICTDESC starts with; only the size is set.
  none.cbSizeofstruct = 8;
  PicturePtr picture = Create(none, -1);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->WidthPx(), 0);
  EXPECT_EQ(picture->HeightPx(), 0);
  Target target(4, 4);
  // The log starts after the target is built, so its setup calls are not in it. Render must then
  // report success without a single logged call.
  gdi::testing::StartCallLog();
  EXPECT_TRUE(picture->Render(target.dc(), 0, 0, 4, 4));
  EXPECT_TRUE(gdi::testing::StopCallLog().empty());
  EXPECT_EQ(gdi::GetPixel(target.dc(), 1, 1), kBackground);
}

TEST_F(PictureTest, BitmapSizeIsItsPixelSize) {
  const gdi::HBITMAP bitmap = ScreenBitmap(9, 4);
  PicturePtr picture = Create(BitmapDesc(bitmap), -1);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->WidthPx(), 9);
  EXPECT_EQ(picture->HeightPx(), 4);
  EXPECT_EQ(picture->Handle(), bitmap);
}

// --- drawing a bitmap -------------------------------------------------------

TEST_F(PictureTest, RenderAtTheNaturalSizeIsAPlainCopy) {
  Target target(8, 8);
  PicturePtr picture = Create(BitmapDesc(PatternBitmap(3, 2)), -1);
  ASSERT_TRUE(picture);
  // A mode set beforehand, so that the check at the end can tell whether Render left it as it was.
  gdi::SetStretchBltMode(target.dc(), gdi::COLORONCOLOR);

  gdi::testing::StartCallLog();
  EXPECT_TRUE(picture->Render(target.dc(), 2, 5, 3, 2));
  const std::vector<CallRecord> log = gdi::testing::StopCallLog();
  int32_t blits = 0, stretches = 0;
  for (const CallRecord& r : log) {
    // A comparison adds 1 when it holds and 0 otherwise, so these count the calls of each kind.
    blits += r.call == Call::BitBlt;
    stretches += r.call == Call::StretchBlt;
  }
  EXPECT_EQ(blits, 1);
  EXPECT_EQ(stretches, 0);

  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      // The 3 x 2 picture at (2, 5) covers x 2 to 4 and y 5 to 6. Its last pixel, (4, 6), must be
      // Pattern(2, 1), which is (89, 96, 140).
      const bool inside = x >= 2 && x < 5 && y >= 5 && y < 7;
      EXPECT_EQ(gdi::GetPixel(target.dc(), x, y), inside ? Pattern(x - 2, y - 5) : kBackground)
          << x << "," << y;
    }
  }
  EXPECT_EQ(gdi::GetSelectedBitmap(target.dc()), target.bitmap());
  EXPECT_EQ(gdi::GetStretchBltMode(target.dc()), gdi::COLORONCOLOR);
}

TEST_F(PictureTest, RenderScaledAveragesInHalftoneAndRestoresTheMode) {
  Target target(4, 4);
  const gdi::HBITMAP bitmap = PatternBitmap(4, 2);
  PicturePtr picture = Create(BitmapDesc(bitmap), -1);
  // Not the mode Render uses for scaling, so finding it again afterwards shows that it was put
  // back.
  gdi::SetStretchBltMode(target.dc(), gdi::BLACKONWHITE);

  gdi::testing::StartCallLog();
  EXPECT_TRUE(picture->Render(target.dc(), 1, 1, 2, 1));
  const std::vector<CallRecord> log = gdi::testing::StopCallLog();
  bool halftone = false;
  for (const CallRecord& r : log) {
    // The mode counts only when set on the target surface, not on a temporary one.
    if (r.call == Call::SetStretchBltMode && r.arg0 == target.dc() && r.arg1 == gdi::HALFTONE) {
      halftone = true;
    }
  }
  EXPECT_TRUE(halftone);
  for (int32_t x = 0; x < 2; ++x) {
    int32_t sum[3] = {};
    for (int32_t v = 0; v < 2; ++v) {
      for (int32_t u = 0; u < 2; ++u) {
        // Halving 4 x 2 to 2 x 1 gives each target pixel a block of 2 x 2 source pixels; target x
        // = 1 averages source columns 2 and 3.
        const gdi::COLORREF p = Pattern(2 * x + u, v);
        sum[0] += gdi::GetRValue(p);
        sum[1] += gdi::GetGValue(p);
        sum[2] += gdi::GetBValue(p);
      }
    }
    // Adding 2 before dividing by 4 rounds to the nearest value. At x = 0 the sums are 100, 186
    // and 840, giving 25, 47 and 210; without the rounding green would be 46.
    const gdi::COLORREF want =
        gdi::RGB(static_cast<uint8_t>((sum[0] + 2) / 4), static_cast<uint8_t>((sum[1] + 2) / 4),
                 static_cast<uint8_t>((sum[2] + 2) / 4));
    EXPECT_EQ(gdi::GetPixel(target.dc(), 1 + x, 1), want);
  }
  EXPECT_EQ(gdi::GetPixel(target.dc(), 0, 0), kBackground);
  EXPECT_EQ(gdi::GetPixel(target.dc(), 3, 1), kBackground);
  EXPECT_EQ(gdi::GetStretchBltMode(target.dc()), gdi::BLACKONWHITE);
  EXPECT_EQ(gdi::GetSelectedBitmap(target.dc()), target.bitmap());
}

TEST_F(PictureTest, RenderFailuresLeaveNothingBehind) {
  Target target(4, 4);
  const gdi::HBITMAP bitmap = PatternBitmap(2, 2);
  PicturePtr picture = Create(BitmapDesc(bitmap), -1);

  // The natural size of 2 x 2 takes the plain copy path, so each of these calls is reached and
  // fails in turn.
  for (Call call : {Call::CreateCompatibleDC, Call::SelectObject, Call::BitBlt}) {
    gdi::testing::FailNext(call);
    EXPECT_FALSE(picture->Render(target.dc(), 0, 0, 2, 2)) << gdi::testing::CallName(call);
    // Cleared in each round so that a failure not used up cannot spill into the next one.
    gdi::testing::ClearFailures();
    // The one surface left is the target's own; a second would be the temporary one that Render
    // failed to delete.
    EXPECT_EQ(gdi::testing::LiveObjects(gdi::testing::ObjKind::Surface), 1);
  }
  // StretchBlt is reached only when the size differs from the natural one, hence 3 x 3 for a 2 x 2
  // picture.
  gdi::testing::FailNext(Call::StretchBlt);
  EXPECT_FALSE(picture->Render(target.dc(), 0, 0, 3, 3));
  // Nothing in this test sets a mode, so this is the one a new surface starts with.
  EXPECT_EQ(gdi::GetStretchBltMode(target.dc()), gdi::BLACKONWHITE) << "mode not restored";

  // A bitmap that another surface holds cannot be lent for the copy.
  const gdi::HDC holder = gdi::CreateCompatibleDC(0);
  const gdi::HGDIOBJ previous = gdi::SelectObject(holder, bitmap);
  EXPECT_FALSE(picture->Render(target.dc(), 0, 0, 2, 2));
  // The bitmap is taken out of the holder again before the picture, which owns it, releases it at
  // the end of the test.
  gdi::SelectObject(holder, previous);
  gdi::DeleteDC(holder);
  EXPECT_EQ(gdi::GetPixel(target.dc(), 0, 0), kBackground);
  EXPECT_EQ(gdi::GetSelectedBitmap(target.dc()), target.bitmap());
}

// --- metafiles and icons ----------------------------------------------------

TEST_F(PictureTest, MetafileAndIconSizes) {
  PICTDESC wmf;
  wmf.cbSizeofstruct = 20;
  wmf.picType = PICTYPE_METAFILE;
  wmf.handle = testing::MakeWmf({{3, 4, 0xFF}});
  // A metafile's size comes from these two fields: the picture reports 30 x 20, whatever its
  // single pixel covers.
  wmf.field4 = 30;
  wmf.field5 = 20;
  PICTDESC emf;
  emf.cbSizeofstruct = 12;
  emf.picType = PICTYPE_ENHMETAFILE;
  // An enhanced metafile is measured by its drawn bounds, with both edges included: 20 - 3 + 1 =
  // 18 wide and 11 - 4 + 1 = 8 high.
  emf.handle = testing::MakeEmf({{3, 4, 0xFF}, {20, 11, 0xFF00}});
  emf.field4 = MakePalette(2);  // beyond the record: not the picture's business
  PICTDESC icon;
  icon.cbSizeofstruct = 12;
  icon.picType = PICTYPE_ICON;
  icon.handle = MakeIcon(5, 3);
  // Taken once the icon exists, so that bitmaps left over from measuring it would raise the count.
  const int32_t bitmaps = gdi::testing::LiveObjects(gdi::testing::ObjKind::Bitmap);

  struct Case {
    const PICTDESC& desc;
    int32_t width, height;
  };
  for (const Case& c : {Case{wmf, 30, 20}, Case{emf, 18, 8}, Case{icon, 5, 3}}) {
    PicturePtr picture = Create(c.desc, -1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->WidthPx(), c.width) << c.desc.picType;
    EXPECT_EQ(picture->HeightPx(), c.height) << c.desc.picType;
    // Holds for the enhanced metafile too, although its field4 has a palette: the stated size of
    // 12 ends before that field.
    EXPECT_EQ(picture->Palette(), 0);
  }
  EXPECT_EQ(gdi::testing::LiveObjects(gdi::testing::ObjKind::Bitmap), bitmaps);
  // Each picture ended with its round of the loop and took its owned handle along, so none of the
  // three kinds may be left.
  EXPECT_EQ(gdi::testing::LiveObjects(gdi::testing::ObjKind::Metafile), 0);
  EXPECT_EQ(gdi::testing::LiveObjects(gdi::testing::ObjKind::EnhMetafile), 0);
  EXPECT_EQ(gdi::testing::LiveObjects(gdi::testing::ObjKind::Icon), 0);
  gdi::DeleteObject(emf.field4);
}

TEST_F(PictureTest, UnownedMetafilesAndIconsStayTheCallers) {
  PICTDESC descs[3];
  descs[0].cbSizeofstruct = 20;
  descs[0].picType = PICTYPE_METAFILE;
  descs[0].handle = testing::MakeWmf({{1, 1, 0xFF}});
  descs[1].cbSizeofstruct = 12;
  descs[1].picType = PICTYPE_ENHMETAFILE;
  descs[1].handle = testing::MakeEmf({{1, 1, 0xFF}});
  descs[2].cbSizeofstruct = 12;
  descs[2].picType = PICTYPE_ICON;
  descs[2].handle = MakeIcon(2, 2);
  // Each picture is made without ownership and dropped at once. The deletions below return 1 only
  // if the handles are still alive.
  for (const PICTDESC& d : descs) Create(d, 0).reset();
  EXPECT_EQ(gdi::DeleteMetaFile(descs[0].handle), 1);
  EXPECT_EQ(gdi::DeleteEnhMetaFile(descs[1].handle), 1);
  EXPECT_EQ(gdi::DestroyIcon(descs[2].handle), 1);
}

TEST_F(PictureTest, MetafilesPlayIntoTheRectangle) {
  const std::vector<testing::MetaPixel> pixels = {
      {3, 4, gdi::RGB(255, 0, 0)}, {20, 11, gdi::RGB(0, 0, 255)}, {10, 7, gdi::RGB(0, 255, 0)}};
  PICTDESC wmf;
  wmf.cbSizeofstruct = 20;
  wmf.picType = PICTYPE_METAFILE;
  wmf.handle = testing::MakeWmf(pixels);
  // The stated extent of 20 x 11 differs from the drawn bounds of 18 x 8, so the pixel checks
  // below show which of the two is fitted to the rectangle.
  wmf.field4 = 20;
  wmf.field5 = 11;
  PICTDESC emf;
  emf.cbSizeofstruct = 12;
  emf.picType = PICTYPE_ENHMETAFILE;
  emf.handle = testing::MakeEmf(pixels);

  for (const PICTDESC& d : {wmf, emf}) {
    Target target(40, 20);
    PicturePtr picture = Create(d, -1);
    ASSERT_TRUE(picture);
    // The drawing's bounds (3,4)-(20,11) land on 18 x 8 pixels at (2, 1).
    EXPECT_TRUE(picture->Render(target.dc(), 2, 1, 18, 8)) << d.picType;
    // Bounds and rectangle have the same size, so each pixel only moves, by (-1, -3): (3, 4) goes
    // to (2, 1), (20, 11) to (19, 8) and (10, 7) to (9, 4).
    EXPECT_EQ(gdi::GetPixel(target.dc(), 2, 1), gdi::RGB(255, 0, 0)) << d.picType;
    EXPECT_EQ(gdi::GetPixel(target.dc(), 19, 8), gdi::RGB(0, 0, 255)) << d.picType;
    EXPECT_EQ(gdi::GetPixel(target.dc(), 9, 4), gdi::RGB(0, 255, 0)) << d.picType;
    // The neighbour of the first pixel stays bare, so nothing was widened, and (20, 8) lies just
    // past the rectangle's last column, 19.
    EXPECT_EQ(gdi::GetPixel(target.dc(), 3, 1), kBackground) << d.picType;
    EXPECT_EQ(gdi::GetPixel(target.dc(), 20, 8), kBackground) << d.picType;
    EXPECT_EQ(gdi::GetSelectedBitmap(target.dc()), target.bitmap());
  }
}

TEST_F(PictureTest, IconsDrawThroughTheirMask) {
  PICTDESC desc;
  desc.cbSizeofstruct = 12;
  desc.picType = PICTYPE_ICON;
  desc.handle = MakeIcon(4, 2);
  PicturePtr picture = Create(desc, -1);
  ASSERT_TRUE(picture);
  Target target(8, 4);
  EXPECT_TRUE(picture->Render(target.dc(), 1, 1, 4, 2));
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      // The 4 x 2 icon at (1, 1) covers x 1 to 4. Its transparent column falls on x = 1, so
      // drawing begins at x = 2, where the top pixel is Pattern(1, 0), or (41, 3, 220).
      const bool drawn = x >= 2 && x < 5 && y >= 1 && y < 3;  // column 0 is transparent
      EXPECT_EQ(gdi::GetPixel(target.dc(), x, y), drawn ? Pattern(x - 1, y - 1) : kBackground)
          << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace lienzo::ole
