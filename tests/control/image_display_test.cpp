// Image display: local pictures stretched to the control's inner size, the
// empty path, failed loads, and the classification of paths.
#include <gtest/gtest.h>

#include "platform/gdi/gdi_testing.h"
#include "platform/ole/picture.h"
#include "tests/control/control_fixture.h"

namespace lienzo::testing {
namespace {

// The two colours differ in all three channels, so swapped halves or swapped red and blue cannot
// go unnoticed.
constexpr gdi::COLORREF kLeft = gdi::RGB(200, 40, 10);
constexpr gdi::COLORREF kRight = gdi::RGB(20, 90, 250);

class ImageDisplayTest : public ControlTest {
 protected:
  // A w x h BMP whose left half is kLeft and right half kRight.
  std::string Halves(const std::string& name, int32_t w, int32_t h) {
    const std::string path = dir_.File(name);
    // Integer division sets the border: with w = 100, columns 0 to 49 are left and 50 to 99 right.
    WriteBmp(path, w, h, [w](int32_t x, int32_t) { return x < w / 2 ? kLeft : kRight; });
    return path;
  }
  // Goes through the control's dispatch, so a failure comes back as a number and description in
  // the result.
  rt::InvokeResult Show(const std::string& path) {
    return control().Call("mostrarFoto", {rt::Variant(path)});
  }
  const ole::PicturePtr& Shown() { return vv().picture1().Picture(); }
};

TEST_F(ImageDisplayTest, LocalPictureIsStretchedToTheControlsInnerSize) {
  control().Resize(333, 255);
  const std::string path = Halves("wide.bmp", 100, 50);
  // Counted before anything is shown, so no older picture is released during the load and the copy
  // alone accounts for the one extra bitmap.
  const int32_t bitmapsBefore = gdi::testing::LiveObjects(gdi::testing::ObjKind::Bitmap);
  ASSERT_TRUE(Show(path).ok());
  ASSERT_TRUE(Shown());
  EXPECT_EQ(Shown()->Type(), ole::PICTYPE_BITMAP);
  EXPECT_EQ(Shown()->WidthPx(), 333);
  EXPECT_EQ(Shown()->HeightPx(), 255);
  // Only the copy stays: the loaded picture and its bitmap are gone.
  EXPECT_EQ(gdi::testing::LiveObjects(gdi::testing::ObjKind::Bitmap), bitmapsBefore + 1);
  // What shows: each half keeps its colour out to the edges.
  EXPECT_EQ(Picture1Pixel(0, 0), ToSnapshotPixel(kLeft));
  // Stretching 100 columns to 333 moves the border from 50 to about 166, so column 100 is still
  // left and 240 is right.
  EXPECT_EQ(Picture1Pixel(100, 254), ToSnapshotPixel(kLeft));
  EXPECT_EQ(Picture1Pixel(240, 0), ToSnapshotPixel(kRight));
  EXPECT_EQ(Picture1Pixel(332, 254), ToSnapshotPixel(kRight));
  const rt::Snapshot shot = control().Render();
  ASSERT_EQ(shot.width, 333);
  EXPECT_EQ(shot.pixels.back(), ToSnapshotPixel(kRight));
  EXPECT_EQ(control().Call("getFile").value, rt::Variant(path));
}

TEST_F(ImageDisplayTest, TraceNamesThePathFirst) {
  EnableTrace();
  const std::string path = Halves("a.bmp", 4, 4);
  ASSERT_TRUE(Show(path).ok());
  // Comparing the whole list also proves that only one box showed.
  EXPECT_EQ(site_.boxes,
            (std::vector<RecordingSite::Box>{{"Se muestra el archivo " + path, "Marco Foto", 64}}));
}

TEST_F(ImageDisplayTest, EmptyPathLeavesPicture1EmptyWithoutFailure) {
  control().Resize(20, 10);
  // A picture is shown first, so that the empty path has something to clear.
  ASSERT_TRUE(Show(Halves("a.bmp", 4, 4)).ok());
  ASSERT_TRUE(Shown());
  const rt::InvokeResult r = Show("");
  EXPECT_TRUE(r.ok()) << r.description;
  EXPECT_FALSE(Shown());
  EXPECT_EQ(Picture1Pixel(3, 3), 0xFFFFFFu) << "cleared to the window background";
  EXPECT_EQ(control().Call("getFile").value, rt::Variant(std::string()));
  EXPECT_TRUE(site_.failures.empty());
}

// The path is recorded even when loading fails, while the picture object and its pixels stay. A
// caller therefore cannot conclude from getFile that the named file is on show.
TEST_F(ImageDisplayTest, FailedLoadKeepsTheOldPictureButNamesTheNewPath) {
  control().Resize(20, 10);
  ASSERT_TRUE(Show(Halves("good.bmp", 4, 4)).ok());
  const ole::IPicture* before = Shown().get();
  const std::string notPicture = dir_.File("notes.bmp");
  WriteFileBytes(notPicture, "these are no pixels");
  const struct {
    std::string path;
    int32_t number;
  } cases[] = {{notPicture, 481},
               {dir_.File("missing.bmp"), 53},
               // Capital letters do not make an address remote.
               {"HTTP://127.0.0.1/picture.bmp", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const rt::InvokeResult r = Show(c.path);
    EXPECT_FALSE(r.ok());
    // Zero marks the case where a failure is required but its number is left open.
    if (c.number != 0) {
      EXPECT_EQ(r.number, c.number) << r.description;
    }
    EXPECT_EQ(control().Call("getFile").value, rt::Variant(c.path));
    EXPECT_EQ(Shown().get(), before);
    EXPECT_EQ(Picture1Pixel(0, 0), ToSnapshotPixel(kLeft));
  }
}

// A zero side cannot be stretched to, so the source's own side is used there: 100 x 50 in a 0 x 40
// control gives 100 x 40, and in a 30 x 0 control 30 x 50.
TEST_F(ImageDisplayTest, ZeroSizedControlKeepsTheSourcesSideInThatDimension) {
  control().Resize(0, 40);
  ASSERT_TRUE(Show(Halves("a.bmp", 100, 50)).ok());
  ASSERT_TRUE(Shown());
  EXPECT_EQ(Shown()->WidthPx(), 100);
  EXPECT_EQ(Shown()->HeightPx(), 40);
  control().Resize(30, 0);
  ASSERT_TRUE(Show(Halves("b.bmp", 100, 50)).ok());
  EXPECT_EQ(Shown()->WidthPx(), 30);
  EXPECT_EQ(Shown()->HeightPx(), 50);
}

TEST_F(ImageDisplayTest, PropertiesBeforeSizingCopyAtTheDesignSize) {
  const std::string path = Halves("a.bmp", 10, 10);
  // No Resize has come yet, so the copy is made at the design size, 333 x 255.
  Deliver({{"path", path}});
  ASSERT_TRUE(Shown());
  EXPECT_EQ(Shown()->WidthPx(), 333);
  EXPECT_EQ(Shown()->HeightPx(), 255);
  control().Resize(400, 300);
  EXPECT_EQ(vv().picture1().WidthPx(), 400);
  EXPECT_EQ(Shown()->WidthPx(), 333) << "the picture is not rescaled";
  // Column 300 lies in the right half of the 333-pixel copy. The corner (399, 299) lies outside it
  // and shows background; a rescaled picture would have coloured it.
  EXPECT_EQ(Picture1Pixel(300, 100), ToSnapshotPixel(kRight));
  EXPECT_EQ(Picture1Pixel(399, 299), 0xFFFFFFu);
  EXPECT_TRUE(site_.failures.empty());
}

// A transform works on the drawn pixels and leaves the loaded picture as it is, so the same object
// must still be there while the colours have changed sides.
TEST_F(ImageDisplayTest, TransformChangesWhatShowsNotThePictureObject) {
  // The same size as the picture, so no stretching blurs which pixel went where.
  control().Resize(6, 4);
  ASSERT_TRUE(Show(Halves("a.bmp", 6, 4)).ok());
  const ole::IPicture* shown = Shown().get();
  ASSERT_TRUE(control().Call("rotate", {rt::Variant("horizontal")}).ok());
  EXPECT_EQ(Shown().get(), shown);
  // Mirroring 6 columns sends column x to 5 - x, so the ends trade colours.
  EXPECT_EQ(Picture1Pixel(0, 0), ToSnapshotPixel(kRight));
  EXPECT_EQ(Picture1Pixel(5, 0), ToSnapshotPixel(kLeft));
}

}  // namespace
}  // namespace lienzo::testing
