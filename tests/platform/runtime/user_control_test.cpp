/*
 * Drives a UserControl through a small subclass that logs each resize, with gdi calls and composed
 * snapshots to check the pixels. Size takes twips, 15 to the pixel, and asks the site before
 * anything changes; SetExtentPx takes pixels, as the container does, and asks nobody. Both end in
 * the same resize notification, which runs before they return. Boxes attach to a control by
 * pointer, and from then on take part in its composition and mouse dispatch until either goes
 * away.
 */
#include "platform/runtime/ui/user_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/error.h"
#include "platform/gdi/gdi_access.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/ui/picture_box.h"
#include "tests/support/leak_check.h"
#include "tests/support/recording_site.h"

namespace lienzo::rt {
namespace {

using lienzo::testing::RecordingSite;

// Records the size it sees inside each Resize notification.
// A design size of 4995 x 3825 twips: 333 x 255 pixels.
class Probe : public UserControl {
 public:
  Probe() : UserControl(4995, 3825) {}
  std::vector<std::pair<float, float>> resizes;
  // Optional hook, run after the size is recorded, so an outer resize is logged before one the
  // hook itself sets off.
  std::function<void()> onResize;

 protected:
  void UserControl_Resize() override {
    resizes.emplace_back(ScaleWidth(), ScaleHeight());
    if (onResize) onResize();
  }
};

class UserControlTest : public lienzo::testing::LeakCheckedTest {};

TEST_F(UserControlTest, DesignSizeInTwipsAndPixels) {
  Probe c;
  EXPECT_EQ(c.ScaleWidth(), 333.0f);
  EXPECT_EQ(c.ScaleHeight(), 255.0f);
  EXPECT_EQ(c.Width(), 4995.0f);
  EXPECT_EQ(c.Height(), 3825.0f);
  EXPECT_TRUE(c.resizes.empty());  // the container's first sizing brings the first Resize
  int32_t w = 0, h = 0;
  ASSERT_TRUE(gdi::GetSurfaceSize(c.hDC(), &w, &h));
  EXPECT_EQ(w, 333);
  EXPECT_EQ(h, 255);
  EXPECT_EQ(gdi::GetPixel(c.hDC(), 0, 0), 0xC0C0C0u);
  EXPECT_EQ(gdi::GetPixel(c.hDC(), 332, 254), 0xC0C0C0u);
}

TEST_F(UserControlTest, GrantedSizeChangesTheExtentAndResizesBeforeReturning) {
  // Declared before the control, which is given only its address, so that it is destroyed after
  // it.
  RecordingSite site;
  Probe c;
  c.SetSite(&site);
  // Both arguments are read before the call: 3825 twips become 255 pixels and 4995 become 333,
  // which is the pixel request the site sees.
  c.Size(c.Height(), c.Width());  // the swap a quarter turn asks for
  ASSERT_EQ(site.extentRequests.size(), 1u);
  EXPECT_EQ(site.extentRequests[0], std::make_pair(255, 333));
  ASSERT_EQ(c.resizes.size(), 1u);
  EXPECT_EQ(c.resizes[0], std::make_pair(255.0f, 333.0f));
  EXPECT_EQ(c.Width(), 3825.0f);
  EXPECT_EQ(c.Height(), 4995.0f);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(gdi::GetSurfaceSize(c.hDC(), &w, &h));
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(255, 333));
}

TEST_F(UserControlTest, RefusedSizeChangesNothing) {
  RecordingSite site;
  site.grantExtent = false;
  Probe c;
  c.SetSite(&site);
  // Kept to show that a refusal leaves the very same surface in place, not a new one of equal
  // size.
  const gdi::HDC dc = c.hDC();
  c.Size(1500, 1500);
  EXPECT_EQ(site.extentRequests.size(), 1u);
  EXPECT_TRUE(c.resizes.empty());
  EXPECT_EQ(c.ScaleWidth(), 333.0f);
  EXPECT_EQ(c.hDC(), dc);
}

TEST_F(UserControlTest, WithoutASiteSizeIsGranted) {
  Probe c;
  c.Size(150, 300);
  EXPECT_EQ(c.resizes, (std::vector<std::pair<float, float>>{{10.0f, 20.0f}}));
}

TEST_F(UserControlTest, TwipsRoundToPixelsHalfToEven) {
  struct Case {
    float twips;
    float px;
  };
  // 22.5 / 15 is 1.5 and goes up to 2, while 37.5 / 15 is 2.5 and goes down to 2; rounding halves
  // upwards would give 3. 7.4 and 7.6 lie on either side of half a pixel.
  const Case cases[] = {{22.5f, 2}, {37.5f, 2}, {52.5f, 4}, {7.4f, 0}, {7.6f, 1}, {0, 0}};
  for (const auto& k : cases) {
    Probe c;
    c.Size(k.twips, 15);
    EXPECT_EQ(c.ScaleWidth(), k.px) << k.twips;
    // The width reads back from the whole pixels, not from the request: 22.5 twips asked for come
    // back as 30.
    EXPECT_EQ(c.Width(), k.px * 15) << k.twips;
  }
}

TEST_F(UserControlTest, BadSizesRaiseAndChangeNothing) {
  struct Case {
    float w, h;
    int32_t number;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A negative size and a NaN share one error number; 1e12 twips are about 6.7e10 pixels, beyond a
  // 32-bit integer, and raise overflow instead.
  const Case cases[] = {{-15, 15, err::kInvalidPropertyValue},
                        {15, nan, err::kInvalidPropertyValue},
                        {1e12f, 15, err::kOverflow}};
  RecordingSite site;
  Probe c;
  c.SetSite(&site);
  for (const auto& k : cases) {
    try {
      c.Size(k.w, k.h);
      ADD_FAILURE() << k.w << " x " << k.h;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), k.number);
    }
  }
  // Arguments are checked before the site is asked, so a bad size never reaches it.
  EXPECT_TRUE(site.extentRequests.empty());
  EXPECT_TRUE(c.resizes.empty());
  EXPECT_THROW(c.SetExtentPx(-1, 5), Error);
}

TEST_F(UserControlTest, ContainerSizingAlwaysNotifiesAndAllowsReentry) {
  Probe c;
  c.SetExtentPx(333, 255);  // same as the design size: still the first Resize
  c.SetExtentPx(0, 0);
  ASSERT_EQ(c.resizes.size(), 2u);
  EXPECT_EQ(c.resizes[1], std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(c.Compose().pixels.size(), 0u);

  // A Resize that asks for another size runs the nested Resize first.
  c.onResize = [&] {
    // The condition ends the recursion: 40 x 30 asks for 30 x 40, and the nested call finds the
    // width no longer greater.
    if (c.ScaleWidth() > c.ScaleHeight()) c.Size(c.Height(), c.Width());
  };
  c.SetExtentPx(40, 30);
  EXPECT_EQ(c.resizes.back(), std::make_pair(30.0f, 40.0f));
  EXPECT_EQ(c.ScaleWidth(), 30.0f);
}

TEST_F(UserControlTest, ComposePlacesEachBoxClippedAtItsPlace) {
  Probe c;
  c.SetExtentPx(20, 10);
  PictureBox inside(&c, "inside", 5, 2, 8, 4);
  inside.SetBackColor(0xFFFFFF);
  inside.Cls();
  ASSERT_TRUE(gdi::SetPixelV(inside.hDC(), 0, 0, gdi::RGB(255, 0, 0)));
  ASSERT_TRUE(gdi::SetPixelV(inside.hDC(), 7, 3, gdi::RGB(0, 0, 255)));
  // Covers x from -2 to 1 and y from 7 to 11, of which only columns 0 and 1 and rows 7 to 9 lie
  // inside the 20 x 10 control.
  PictureBox corner(&c, "corner", -2, 7, 4, 5);  // sticks out left and below
  corner.SetBackColor(gdi::RGB(0, 128, 0));
  corner.Cls();
  ASSERT_TRUE(gdi::SetPixelV(corner.hDC(), 2, 0, gdi::RGB(1, 2, 3)));

  const Snapshot s = c.Compose();
  ASSERT_EQ(s.width, 20);
  ASSERT_EQ(s.height, 10);
  ASSERT_EQ(s.pixels.size(), 200u);
  // Rows run from the top with no padding, so (5, 2) is element 45.
  auto at = [&](int x, int y) { return s.pixels[static_cast<size_t>(y * 20 + x)]; };
  const uint32_t grey = 0xC0C0C0, white = 0xFFFFFF;
  // The snapshot holds red in the high byte, whereas gdi::RGB puts it in the low one; the grey
  // reads the same either way.
  EXPECT_EQ(at(5, 2), 0xFF0000u);   // 0x00RRGGBB
  EXPECT_EQ(at(12, 5), 0x0000FFu);  // the box's last pixel
  EXPECT_EQ(at(6, 2), white);
  EXPECT_EQ(at(4, 2), grey);
  EXPECT_EQ(at(13, 2), grey);
  EXPECT_EQ(at(5, 6), grey);
  EXPECT_EQ(at(0, 7), 0x010203u);  // box pixel (2, 0)
  EXPECT_EQ(at(1, 9), 0x008000u);
  EXPECT_EQ(at(2, 9), grey);

  // A box moved wholly outside shows nothing; the control keeps its grey.
  corner.Move(30, 30, 4, 5);
  EXPECT_EQ(c.Compose().pixels[7 * 20], grey);
}

// The control's own surface, which nothing draws on, is only its colour
// however often it is resized (and holds no old bitmap meanwhile); once its
// surface has been handed out and drawn on, a resize keeps what was drawn.
TEST_F(UserControlTest, ResizesOfTheSurfaceShowItsColourAndKeepWhatIsDrawnOnIt) {
  const uint32_t grey = 0xC0C0C0;
  Probe c;
  // Counted once the control has its surface, so each resize must free the old bitmap to come back
  // to this number.
  const int32_t bitmaps = gdi::testing::LiveObjects(gdi::testing::ObjKind::Bitmap);
  struct Step {
    int32_t w, h;
    bool draw;  // a mark at (1, 1) through the surface before the resize
  };
  // Each size still contains (1, 1), so the mark can survive every shrink, and the growing steps
  // show that newly exposed area is grey.
  const Step steps[] = {{40, 30, false}, {30, 40, false}, {40, 30, false}, {12, 9, true},
                        {9, 12, false},  {16, 16, false}, {5, 3, false},   {8, 8, false}};
  bool marked = false;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.w) + " x " + std::to_string(step.h));
    if (step.draw) {
      ASSERT_TRUE(gdi::SetPixelV(c.hDC(), 1, 1, gdi::RGB(9, 8, 7)));
      marked = true;
    }
    c.SetExtentPx(step.w, step.h);
    EXPECT_EQ(gdi::testing::LiveObjects(gdi::testing::ObjKind::Bitmap), bitmaps);
    const Snapshot s = c.Compose();
    ASSERT_EQ(s.pixels.size(), static_cast<size_t>(step.w * step.h));
    for (int32_t y = 0; y < step.h; ++y) {
      for (int32_t x = 0; x < step.w; ++x) {
        // The mark stays expected in all later steps, since no resize may lose it.
        const uint32_t want = marked && x == 1 && y == 1 ? 0x090807u : grey;
        ASSERT_EQ(s.pixels[static_cast<size_t>(y * step.w + x)], want) << x << "," << y;
      }
    }
    // The same pixels through the surface.
    EXPECT_EQ(gdi::GetPixel(c.hDC(), step.w - 1, step.h - 1), 0xC0C0C0u);
    EXPECT_EQ(gdi::GetPixel(c.hDC(), 1, 1), marked ? gdi::RGB(9, 8, 7) : 0xC0C0C0u);
  }
}

TEST_F(UserControlTest, MouseUpGoesToTheTopmostBoxWithBoxCoordinates) {
  Probe c;
  c.SetExtentPx(50, 50);
  PictureBox below(&c, "below", 0, 0, 50, 50);
  // Created second, so it lies on top where the two overlap.
  PictureBox above(&c, "above", 10, 10, 10, 10);
  std::vector<std::tuple<std::string, int16_t, float, float>> got;
  below.MouseUp = [&](int16_t b, int16_t, float x, float y) { got.emplace_back("below", b, x, y); };
  above.MouseUp = [&](int16_t b, int16_t, float x, float y) { got.emplace_back("above", b, x, y); };
  // The handler gets the point less the box's origin: (12, 15) minus (10, 10) is (2, 5).
  EXPECT_EQ(c.DispatchMouseUp(2, 0, 12, 15), &above);
  EXPECT_EQ(c.DispatchMouseUp(1, 0, 20, 20), &below);  // the right edge is outside `above`
  // Outside both boxes: no handler runs, which is why only two calls are logged.
  EXPECT_EQ(c.DispatchMouseUp(2, 0, 60, 5), nullptr);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_tuple(std::string("above"), int16_t{2}, 2.0f, 5.0f));
  EXPECT_EQ(got[1], std::make_tuple(std::string("below"), int16_t{1}, 20.0f, 20.0f));
}

TEST_F(UserControlTest, ABoxMayOutliveItsControl) {
  RecordingSite site;
  // Held by pointer so that it can be destroyed while the box is still alive.
  auto c = std::make_unique<Probe>();
  c->SetSite(&site);
  PictureBox box(c.get(), "box", 0, 0, 3, 3);
  box.Refresh();
  EXPECT_EQ(site.repaints, 1);
  c.reset();
  // The control clears the parent pointer of its remaining boxes as it goes; otherwise the next
  // Refresh would follow a dangling one.
  EXPECT_EQ(box.parent(), nullptr);
  box.Refresh();  // no container left to ask
  EXPECT_EQ(site.repaints, 1);
}

}  // namespace
}  // namespace lienzo::rt
