// HandleToPicture and WmfToEmf for icons, Windows metafiles and enhanced
// metafiles: the icon query's bitmaps, the metafile's extents by either way of
// conversion, and what is released when no picture results.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/modOLEPicture.h"
#include "tests/imaging/imaging_fixture.h"
#include "tests/support/metafile_builder.h"

namespace lienzo::testing {
namespace {

using gdi::testing::Call;
using gdi::testing::CallRecord;
using gdi::testing::ObjKind;

// OLE's true is a 16-bit value with all bits set, not 1.
constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

// Draws inside the bounds (3, 4)-(20, 11).
const std::vector<MetaPixel> kDrawing = {
    {3, 4, gdi::RGB(255, 0, 0)}, {20, 11, gdi::RGB(0, 0, 255)}, {9, 6, gdi::RGB(0, 255, 0)}};

class PictureKindsTest : public NoLeakTest {};

// The call log shows the order of the releases, which object counts alone could not: both query
// bitmaps have to go, colour first, before another CreateBitmap appears.
TEST_F(PictureKindsTest, IconQueryBitmapsAreReleasedBeforeThePictureIsMade) {
  const gdi::HICON icon = MakeIcon(6, 4);
  ASSERT_NE(icon, 0);
  // Counted after the icon exists, so bitmaps that live with the icon belong to the baseline and
  // only those left by the conversion would show.
  const int32_t bitmaps = gdi::testing::LiveObjects(ObjKind::Bitmap);

  gdi::testing::StartCallLog();
  ole::PicturePtr picture = HandleToPicture(icon, kTrue, 0, kTrue);
  const std::vector<CallRecord> log = gdi::testing::StopCallLog();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Type(), ole::PICTYPE_ICON);
  EXPECT_EQ(picture->Handle(), icon);
  EXPECT_EQ(picture->WidthPx(), 6);
  EXPECT_EQ(picture->HeightPx(), 4);
  EXPECT_EQ(gdi::testing::LiveObjects(ObjKind::Bitmap), bitmaps);

  // The query makes the mask (monochrome) and then the colour bitmap; the
  // colour bitmap goes first, then the mask, before anything else is made.
  size_t query = 0;
  while (query < log.size() && log[query].call != Call::GetIconInfo) ++query;
  // The search stops at the end of the log when there was no query; without this check the next
  // line would read past it.
  ASSERT_LT(query, log.size());
  EXPECT_EQ(log[query].arg0, icon);
  gdi::HBITMAP mask = 0, color = 0;
  // The query's entry comes after those of the bitmaps it makes, so they are looked for before it.
  // If several match, the last one before the query counts.
  for (size_t i = 0; i < query; ++i) {
    if (log[i].call == Call::CreateBitmap) mask = log[i].result;
    if (log[i].call == Call::CreateCompatibleBitmap) color = log[i].result;
  }
  ASSERT_TRUE(mask && color);
  std::vector<gdi::HBITMAP> deleted;
  // Stops at the second deletion, so bitmaps made later, while the picture is built, are no
  // concern of this check.
  for (size_t i = query + 1; i < log.size() && deleted.size() < 2; ++i) {
    EXPECT_NE(log[i].call, Call::CreateBitmap) << "made something before releasing";
    if (log[i].call == Call::DeleteObject) deleted.push_back(log[i].arg0);
  }
  EXPECT_EQ(deleted, (std::vector<gdi::HBITMAP>{color, mask}));

  picture.reset();
  // The picture was made with the own flag set, so dropping its last reference must destroy the
  // icon.
  EXPECT_EQ(gdi::testing::LiveObjects(ObjKind::Icon), 0) << "owned icon not destroyed";
}

// The own flag is true throughout, which shows that owning alone does not release the icon when no
// picture results; deleteOnFailure decides. The last part covers the earlier failure, where even
// that flag releases nothing.
TEST_F(PictureKindsTest, IconThatCannotBeWrappedIsDestroyedOnlyUnderDeleteOnFailure) {
  for (int16_t deleteOnFailure : {kTrue, kFalse}) {
    const gdi::HICON icon = MakeIcon(2, 2);
    // The module's query succeeds; the picture object's own one fails.
    gdi::testing::FailNext(Call::GetIconInfo, 1);
    EXPECT_FALSE(HandleToPicture(icon, kTrue, 0, deleteOnFailure));
    gdi::testing::ClearFailures();
    // Each round starts without icons, so the count is exactly this round's icon: 0 if it was
    // destroyed, 1 if it was left to the test.
    EXPECT_EQ(gdi::testing::LiveObjects(ObjKind::Icon), deleteOnFailure == kTrue ? 0 : 1);
    if (deleteOnFailure == kFalse) gdi::DestroyIcon(icon);
  }
  // A failed query leaves the description empty: nothing is released.
  const gdi::HICON icon = MakeIcon(2, 2);
  // Without a skip count the very first query fails, unlike in the loop, where one was let
  // through.
  gdi::testing::FailNext(Call::GetIconInfo);
  EXPECT_FALSE(HandleToPicture(icon, kTrue, 0, kTrue));
  EXPECT_EQ(gdi::testing::LiveObjects(ObjKind::Icon), 1);
  // A result of 1 confirms that the handle was still valid and ends the icon for the leak check.
  EXPECT_EQ(gdi::DestroyIcon(icon), 1);
}

// Passes a real palette to show that it is neither reported by the picture nor released with it,
// whichever side owns the metafile.
TEST_F(PictureKindsTest, EnhancedMetafileIgnoresThePaletteAndFollowsTheOwnFlag) {
  gdi::UniqueBitmap palette(MakePalette(Entries(4)));
  for (int16_t own : {kTrue, kFalse}) {
    const gdi::HENHMETAFILE emf = MakeEmf(kDrawing);
    ASSERT_NE(emf, 0);
    ole::PicturePtr picture = HandleToPicture(emf, own, palette.get(), kTrue);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Type(), ole::PICTYPE_ENHMETAFILE);
    EXPECT_EQ(picture->Handle(), emf);
    EXPECT_EQ(picture->Palette(), 0);
    // Both edges of the bounds count: 20 - 3 + 1 = 18 across and 11 - 4 + 1 = 8 down.
    EXPECT_EQ(picture->WidthPx(), 18);
    EXPECT_EQ(picture->HeightPx(), 8);
    picture.reset();
    // An owned metafile is gone with the picture; a borrowed one remains and is deleted here, so
    // that the fixture finds no leak.
    EXPECT_EQ(gdi::testing::LiveObjects(ObjKind::EnhMetafile), own == kTrue ? 0 : 1);
    if (own == kFalse) gdi::DeleteEnhMetaFile(emf);
  }
  EXPECT_EQ(gdi::GetObjectType(palette.get()), gdi::OBJ_PAL);
}

// One way for the conversion to go. Each fault pairs a call with the number of its uses that still
// succeed before one fails. fromTheBytes means that the bytes were handed to SetWinMetaFileBits,
// even if that call then failed, so it can be true while converts is false.
struct WmfCase {
  const char* name;
  std::vector<std::pair<Call, int32_t>> faults;
  bool converts;      // the extents come from a converted copy
  bool fromTheBytes;  // ... built from the metafile's bytes
};

// Takes the parameter interface by itself because NoLeakTest already brings the test base class;
// TestWithParam would add a second one.
class WmfExtents : public NoLeakTest, public ::testing::WithParamInterface<WmfCase> {};

TEST_P(WmfExtents, ComeFromTheConvertedBounds) {
  const WmfCase& c = GetParam();
  const gdi::HMETAFILE wmf = MakeWmf(kDrawing);
  ASSERT_NE(wmf, 0);
  gdi::UniqueBitmap palette(MakePalette(Entries(4)));
  // Armed after the metafile and the palette are made, so that the setup cannot use up a fault
  // meant for HandleToPicture.
  for (const auto& [call, skip] : c.faults) gdi::testing::FailNext(call, skip);
  gdi::testing::StartCallLog();
  ole::PicturePtr picture = HandleToPicture(wmf, kFalse, palette.get(), kTrue);
  const std::vector<CallRecord> log = gdi::testing::StopCallLog();
  // Drops faults that were not reached, before the checks and the clean-up make further calls.
  gdi::testing::ClearFailures();

  ASSERT_TRUE(picture) << "the picture is made even without extents";
  EXPECT_EQ(picture->Type(), ole::PICTYPE_METAFILE);
  EXPECT_EQ(picture->Handle(), wmf);
  EXPECT_EQ(picture->Palette(), 0);
  // These are the right and bottom edges of the bounds, 20 and 11, without subtracting the left
  // and top ones; the enhanced metafile with the same drawing gives 18 and 8. Without a conversion
  // both stay 0.
  EXPECT_EQ(picture->WidthPx(), c.converts ? 20 : 0);
  EXPECT_EQ(picture->HeightPx(), c.converts ? 11 : 0);
  // When the bytes are used, exactly one such call is expected; a direct replay needs none.
  EXPECT_EQ(Only(log, Call::SetWinMetaFileBits).size() == 1, c.fromTheBytes);
  EXPECT_EQ(gdi::testing::LiveObjects(ObjKind::EnhMetafile), 0) << "converted copy kept";
  EXPECT_EQ(gdi::testing::LiveObjects(ObjKind::Surface), 0) << "recording kept";
  picture.reset();
  EXPECT_EQ(gdi::DeleteMetaFile(wmf), 1) << "the metafile stays the caller's";
}

// Replay into a recording comes first, and a failure to create, play or close it leads to the
// bytes. Those are fetched by two GetMetaFileBitsEx calls, size and then contents: skip 0 fails
// the size, skip 1 lets it through and fails the contents. Either way SetWinMetaFileBits is not
// reached.
const WmfCase kWmfCases[] = {
    {"Replayed", {}, true, false},
    {"ReplayFailsBytesConvert", {{Call::PlayMetaFile, 0}}, true, true},
    {"CloseFailsBytesConvert", {{Call::CloseEnhMetaFile, 0}}, true, true},
    {"NoRecordingBytesConvert", {{Call::CreateEnhMetaFileA, 0}}, true, true},
    {"NothingConverts", {{Call::PlayMetaFile, 0}, {Call::SetWinMetaFileBits, 0}}, false, true},
    {"NoSize", {{Call::PlayMetaFile, 0}, {Call::GetMetaFileBitsEx, 0}}, false, false},
    {"BytesUnreadable", {{Call::PlayMetaFile, 0}, {Call::GetMetaFileBitsEx, 1}}, false, false},
};
// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Conversions, WmfExtents, ::testing::ValuesIn(kWmfCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PictureKindsTest, OwnedMetafileGoesWithThePicture) {
  const gdi::HMETAFILE wmf = MakeWmf(kDrawing);
  ole::PicturePtr picture = HandleToPicture(wmf, kTrue, 0, kTrue);
  ASSERT_TRUE(picture);
  // Still one: the picture holds the given metafile itself and has made no second one.
  EXPECT_EQ(gdi::testing::LiveObjects(ObjKind::Metafile), 1);
  picture.reset();
  EXPECT_EQ(gdi::testing::LiveObjects(ObjKind::Metafile), 0);
}

// The first pass converts by replay; in the second, replay fails and the bytes are used. Both must
// give the same bounds, and the input must survive both.
TEST_F(PictureKindsTest, WmfToEmfDrawsTheSameAndLeavesTheInput) {
  const gdi::HMETAFILE wmf = MakeWmf(kDrawing);
  for (bool replayFails : {false, true}) {
    if (replayFails) gdi::testing::FailNext(Call::PlayMetaFile);
    const gdi::HENHMETAFILE emf = WmfToEmf(wmf);
    ASSERT_NE(emf, 0) << replayFails;
    gdi::ENHMETAHEADER header{};
    ASSERT_EQ(gdi::GetEnhMetaFileHeader(emf, sizeof header, &header), sizeof header);
    // The bounds of kDrawing come back unshifted, so the conversion neither moves nor scales the
    // drawing.
    EXPECT_EQ(header.rclBounds.left, 3);
    EXPECT_EQ(header.rclBounds.top, 4);
    EXPECT_EQ(header.rclBounds.right, 20);
    EXPECT_EQ(header.rclBounds.bottom, 11);
    EXPECT_EQ(gdi::DeleteEnhMetaFile(emf), 1);
  }
  EXPECT_EQ(gdi::GetObjectType(wmf), gdi::OBJ_METAFILE);
  // A zero handle gives zero instead of an error.
  EXPECT_EQ(WmfToEmf(0), 0);
  EXPECT_EQ(gdi::DeleteMetaFile(wmf), 1);
}

}  // namespace
}  // namespace lienzo::testing
