// HandleToPicture and PictureIID for bitmaps and for handles that are no
// picture: what goes into the description, who owns the handle afterwards,
// and what is released when no picture results.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/modOLEPicture.h"
#include "tests/imaging/imaging_fixture.h"

namespace lienzo::testing {
namespace {

using gdi::testing::Call;
using gdi::testing::CallRecord;

constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

// Asks the drawing layer for the type behind the handle. For a deleted bitmap the layer counts a
// bad lookup, which is why tests that expect false call ResetBadLookups at their end.
bool Alive(gdi::HBITMAP b) {
  return gdi::GetObjectType(b) == gdi::OBJ_BITMAP;
}

// Adds up the four calls that could release a picture handle, so a release through the wrong one
// for its type is noticed too.
int32_t Releases(const std::vector<CallRecord>& log) {
  return static_cast<int32_t>(
      Only(log, Call::DeleteObject).size() + Only(log, Call::DeleteMetaFile).size() +
      Only(log, Call::DeleteEnhMetaFile).size() + Only(log, Call::DestroyIcon).size());
}

class HandleToPictureTest : public NoLeakTest {};

TEST_F(HandleToPictureTest, PictureIIDIsIPicturesIdentifier) {
  rt::Guid iid{};
  // Every byte set beforehand, so the check sees each one written.
  std::memset(static_cast<void*>(&iid), 0x5A, sizeof iid);
  PictureIID(iid);
  const uint8_t want[16] = {0x80, 0x09, 0xF8, 0x7B, 0x32, 0xBF, 0x1A, 0x10,
                            0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB};
  EXPECT_EQ(std::memcmp(&iid, want, sizeof want), 0);
}

TEST_F(HandleToPictureTest, BitmapGoesIntoTheDescription) {
  // Declared before the picture and thus destroyed after it: the picture merely borrows this
  // bitmap, and the wrapper deletes it.
  gdi::UniqueBitmap bitmap(ScreenBitmap(12, 7));
  ole::PicturePtr picture = HandleToPicture(bitmap.get(), kFalse, 0, kTrue);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Type(), ole::PICTYPE_BITMAP);
  EXPECT_EQ(picture->Handle(), bitmap.get());
  EXPECT_EQ(picture->Palette(), 0);
  EXPECT_EQ(picture->WidthPx(), 12);
  EXPECT_EQ(picture->HeightPx(), 7);
}

// Two references show that ownership belongs to the picture object and not to one pointer:
// dropping the first changes nothing, and dropping the last releases the bitmap only if the own
// flag was set.
TEST_F(HandleToPictureTest, OwnFlagDecidesWhoReleasesTheBitmap) {
  for (int16_t own : {kTrue, kFalse}) {
    const gdi::HBITMAP bitmap = Section(5, 5, 24);
    ole::PicturePtr picture = HandleToPicture(bitmap, own, 0, kTrue);
    ASSERT_TRUE(picture);
    ole::PicturePtr second = picture.Share();
    picture.reset();
    EXPECT_TRUE(Alive(bitmap)) << "released before the last reference went";
    second.reset();
    EXPECT_EQ(Alive(bitmap), own == kFalse);
    // A borrowed bitmap is still the test's to delete.
    if (own == kFalse) gdi::DeleteObject(bitmap);
  }
  // The released handles above were refused on purpose.
  gdi::testing::ResetBadLookups();
}

TEST_F(HandleToPictureTest, PaletteGoesWithBitmapsAndStaysTheCallers) {
  gdi::UniqueBitmap palette(MakePalette(Entries(16)));
  gdi::UniqueBitmap bitmap(ScreenBitmap(3, 3));
  {
    // The own flag is set here, yet it covers the bitmap alone; the palette must outlive the
    // picture.
    ole::PicturePtr picture = HandleToPicture(bitmap.get(), kTrue, palette.get(), kTrue);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Palette(), palette.get());
  }
  // The picture has already deleted the bitmap at the end of the block, so the wrapper has to give
  // up its handle, or it would delete it a second time.
  EXPECT_FALSE(Alive(bitmap.release()));
  EXPECT_EQ(gdi::GetObjectType(palette.get()), gdi::OBJ_PAL);
  // The released handles above were refused on purpose.
  gdi::testing::ResetBadLookups();
}

// Both flags ask for a release, yet none may happen: a handle that is no picture is turned away
// before ownership matters.
TEST_F(HandleToPictureTest, NoPictureHandleGivesNoneAndReleasesNothing) {
  gdi::UniqueBitmap palette(MakePalette(Entries(4)));
  gdi::UniqueBitmap gone(ScreenBitmap(2, 2));
  const gdi::HBITMAP stale = gone.get();
  gone.reset();
  const gdi::HDC surface = gdi::CreateCompatibleDC(0);
  // In turn: no handle, a live object of another type, a bitmap already deleted, a memory surface
  // and a number that was not obtained from any call.
  for (int32_t handle : {0, palette.get(), stale, static_cast<int32_t>(surface), 12345}) {
    gdi::testing::StartCallLog();
    ole::PicturePtr picture = HandleToPicture(handle, kTrue, 0, kTrue);
    const std::vector<CallRecord> log = gdi::testing::StopCallLog();
    EXPECT_FALSE(picture) << handle;
    EXPECT_EQ(Releases(log), 0) << handle;
  }
  EXPECT_EQ(gdi::GetObjectType(palette.get()), gdi::OBJ_PAL);
  // A result other than zero shows that the surface was still there to delete.
  EXPECT_NE(gdi::DeleteDC(surface), 0);
  // The released handles above were refused on purpose.
  gdi::testing::ResetBadLookups();
}

// Here the handle is a good bitmap and the failure comes later, so deleteOnFailure takes effect:
// set, the bitmap is gone; clear, it is left to the test although the own flag was true.
TEST_F(HandleToPictureTest, FailedCreationReleasesOnlyUnderDeleteOnFailure) {
  // A bitmap handle where the palette belongs makes the creation fail.
  gdi::UniqueBitmap notAPalette(ScreenBitmap(1, 1));
  for (int16_t deleteOnFailure : {kTrue, kFalse}) {
    const gdi::HBITMAP bitmap = ScreenBitmap(4, 4);
    ole::PicturePtr picture = HandleToPicture(bitmap, kTrue, notAPalette.get(), deleteOnFailure);
    EXPECT_FALSE(picture);
    EXPECT_EQ(Alive(bitmap), deleteOnFailure == kFalse);
    if (deleteOnFailure == kFalse) gdi::DeleteObject(bitmap);
  }
  // The handle passed as the palette is not released in either case.
  EXPECT_TRUE(Alive(notAPalette.get()));
  // The released handles above were refused on purpose.
  gdi::testing::ResetBadLookups();
}

}  // namespace
}  // namespace lienzo::testing
