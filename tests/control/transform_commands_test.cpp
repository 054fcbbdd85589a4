// Transform commands: rotate and its name table, the listener's resizing of
// Picture1 and of the control, the context menu, the engine's failures and
// re-entry.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/gdi/gdi_testing.h"
#include "tests/control/control_fixture.h"

namespace lienzo::testing {
namespace {

using Box = RecordingSite::Box;
using SourceOf =
    std::function<std::pair<int32_t, int32_t>(int32_t x, int32_t y, int32_t w, int32_t h)>;

// Where the pixel now at (x, y) came from, for a source of w x h.
const SourceOf kQuarterClockwise = [](int32_t x, int32_t y, int32_t, int32_t h) {
  return std::pair{y, h - 1 - x};
};
const SourceOf kQuarterCounter = [](int32_t x, int32_t y, int32_t w, int32_t) {
  return std::pair{w - 1 - y, x};
};
const SourceOf kHalfTurn = [](int32_t x, int32_t y, int32_t w, int32_t h) {
  return std::pair{w - 1 - x, h - 1 - y};
};
const SourceOf kMirrorLeftRight = [](int32_t x, int32_t y, int32_t w, int32_t) {
  return std::pair{w - 1 - x, y};
};
const SourceOf kMirrorTopBottom = [](int32_t x, int32_t y, int32_t, int32_t h) {
  return std::pair{x, h - 1 - y};
};

class TransformTest : public ControlTest {
 protected:
  // A control of cw x ch whose Picture1 is pw x ph and shows the pattern.
  void Prepare(int32_t cw, int32_t ch, int32_t pw, int32_t ph) {
    control().Resize(cw, ch);
    if (pw != cw || ph != ch)
      vv().picture1().Move(0, 0, static_cast<float>(pw), static_cast<float>(ph));
    PaintPattern(vv().picture1().hDC(), pw, ph);
    site_.extentRequests.clear();
    site_.repaints = 0;
  }

  // Picture1 is rw x rh and shows the pattern of a pw x ph source moved as `from` says.
  // With `onSurface` the box's own surface is read instead of what the
  // control shows (for a box larger than the control).
  void ExpectShown(int32_t rw, int32_t rh, int32_t pw, int32_t ph, const SourceOf& from,
                   bool onSurface = false) {
    ASSERT_EQ(vv().picture1().WidthPx(), rw);
    ASSERT_EQ(vv().picture1().HeightPx(), rh);
    const rt::Snapshot shown = control().Render();
    if (!onSurface) {
      ASSERT_GE(shown.width, rw);
      ASSERT_GE(shown.height, rh);
    }
    int wrong = 0;
    for (int32_t y = 0; y < rh; ++y) {
      for (int32_t x = 0; x < rw; ++x) {
        const auto [sx, sy] = from(x, y, pw, ph);
        const uint32_t want = ToSnapshotPixel(PatternColour(sx, sy));
        const uint32_t got =
            onSurface ? Picture1Pixel(x, y)
                      : shown.pixels[static_cast<size_t>(y) * static_cast<size_t>(shown.width) +
                                     static_cast<size_t>(x)];
        if (got != want && ++wrong <= 3) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got
                        << ", expected source (" << std::dec << sx << ", " << sy << ")";
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(TransformTest, QuarterTurnInALandscapeControlTurnsItPortrait) {
  Prepare(300, 200, 300, 200);
  ASSERT_TRUE(control().Call("rotate", {rt::Variant("90")}).ok());
  EXPECT_EQ(site_.extentRequests, (std::vector<std::pair<int32_t, int32_t>>{{200, 300}}));
  EXPECT_EQ(control().WidthPx(), 200);
  EXPECT_EQ(control().HeightPx(), 300);
  EXPECT_EQ(vv().picture1().LeftPx(), 0);
  EXPECT_EQ(vv().picture1().TopPx(), 0);
  ExpectShown(200, 300, 300, 200, kQuarterClockwise);
  EXPECT_EQ(site_.repaints, 1);
  EXPECT_TRUE(site_.boxes.empty());
  EXPECT_FALSE(vv().picture1().Picture()) << "the picture object is not touched";
}

struct RotateCase {
  const char* name;
  const char* tipo;
  int32_t cw, ch;  // the control
  int32_t pw, ph;  // Picture1 before the transform
  bool swaps;      // the control's width and height
  SourceOf from;
};

class RotateTableTest : public TransformTest, public ::testing::WithParamInterface<RotateCase> {};

TEST_P(RotateTableTest, TurnsOrMirrorsWhatPicture1Shows) {
  const RotateCase& c = GetParam();
  Prepare(c.cw, c.ch, c.pw, c.ph);
  const std::string tipo = c.tipo;
  ASSERT_TRUE(control().Call("rotate", {rt::Variant(tipo)}).ok());
  const bool quarter = std::string(c.tipo) == "90" || std::string(c.tipo) == "270";
  const int32_t rw = quarter ? c.ph : c.pw;
  const int32_t rh = quarter ? c.pw : c.ph;
  ExpectShown(rw, rh, c.pw, c.ph, c.from);
  if (c.swaps) {
    EXPECT_EQ(site_.extentRequests.size(), 1u);
    EXPECT_EQ(control().WidthPx(), c.ch);
    EXPECT_EQ(control().HeightPx(), c.cw);
  } else {
    EXPECT_TRUE(site_.extentRequests.empty());
    EXPECT_EQ(control().WidthPx(), c.cw);
    EXPECT_EQ(control().HeightPx(), c.ch);
  }
  EXPECT_EQ(site_.repaints, 1);
  EXPECT_TRUE(site_.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, RotateTableTest,
    ::testing::Values(RotateCase{"r270_landscape", "270", 6, 4, 6, 4, true, kQuarterCounter},
                      RotateCase{"r90_portrait", "90", 4, 6, 4, 6, true, kQuarterClockwise},
                      RotateCase{"r180", "180", 6, 4, 6, 4, false, kHalfTurn},
                      RotateCase{"horizontal", "horizontal", 6, 4, 6, 4, false, kMirrorLeftRight},
                      RotateCase{"vertical", "vertical", 6, 4, 6, 4, false, kMirrorTopBottom},
                      // No name is equal: the picture is mirrored left to right.
                      RotateCase{"capital", "Vertical", 6, 4, 6, 4, false, kMirrorLeftRight},
                      RotateCase{"capitals", "HORIZONTAL", 6, 4, 6, 4, false, kMirrorLeftRight},
                      RotateCase{"blank_before", " 90", 6, 4, 6, 4, false, kMirrorLeftRight},
                      RotateCase{"blank_after", "180 ", 6, 4, 6, 4, false, kMirrorLeftRight},
                      RotateCase{"empty", "", 6, 4, 6, 4, false, kMirrorLeftRight},
                      RotateCase{"degrees", "90\u00ba", 6, 4, 6, 4, false, kMirrorLeftRight},
                      // Square pictures and square controls never swap the control.
                      RotateCase{"square_picture", "90", 8, 5, 5, 5, false, kQuarterClockwise},
                      RotateCase{"square_control", "90", 6, 6, 6, 3, false, kQuarterClockwise},
                      RotateCase{"square_control_270", "270", 6, 6, 2, 5, false, kQuarterCounter},
                      // The picture's new orientation already matches the control's.
                      RotateCase{"already_landscape", "90", 9, 6, 3, 6, false, kQuarterClockwise},
                      RotateCase{"one_pixel", "90", 1, 1, 1, 1, false, kQuarterClockwise},
                      RotateCase{"empty_picture", "270", 0, 0, 0, 0, false, kQuarterCounter}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(TransformTest, RefusedSizeRequestLeavesTheControlButTurnsThePicture) {
  Prepare(6, 4, 6, 4);
  site_.grantExtent = false;
  ASSERT_TRUE(control().Call("rotate", {rt::Variant("90")}).ok());
  EXPECT_EQ(site_.extentRequests.size(), 1u);
  EXPECT_EQ(control().WidthPx(), 6);
  EXPECT_EQ(control().HeightPx(), 4);
  // Picture1 takes the turned size all the same; the control clips what shows.
  EXPECT_EQ(vv().picture1().WidthPx(), 4);
  EXPECT_EQ(vv().picture1().HeightPx(), 6);
}

TEST_F(TransformTest, SwapRunsResizeWhichTracesTheTurnedSize) {
  Prepare(6, 4, 6, 4);
  EnableTrace();
  ASSERT_TRUE(control().Call("rotate", {rt::Variant("270")}).ok());
  EXPECT_EQ(site_.BoxTexts(), std::vector<std::string>{"4 X 6"});
  ExpectShown(4, 6, 6, 4, kQuarterCounter);
}

TEST_F(TransformTest, OnlyARightButtonReleaseOverThePictureOpensTheMenu) {
  Prepare(10, 8, 6, 4);
  control().MouseUp(1, 2, 2);
  control().MouseUp(4, 2, 2);
  control().MouseUp(3, 2, 2);
  control().MouseUp(2, 8, 6);  // over the control, outside Picture1
  EXPECT_TRUE(site_.popups.empty());

  control().MouseUp(2, 2, 2);
  ASSERT_EQ(site_.popups.size(), 1u);
  EXPECT_EQ(site_.popups[0].caption, "Transformar");
  std::vector<std::pair<std::string, std::string>> items;
  for (const rt::PopupEntry& e : site_.popups[0].items) {
    items.emplace_back(e.name, e.caption);
    EXPECT_TRUE(e.enabled);
    EXPECT_FALSE(e.checked);
  }
  const std::vector<std::pair<std::string, std::string>> expected{{"r90", "Rotar 90\u00ba"},
                                                                  {"r180", "Rotar 180\u00ba"},
                                                                  {"r270", "Rotar 270\u00ba"},
                                                                  {"horizontal", "Flip Horizontal"},
                                                                  {"vertical", "Flip Vertical"}};
  EXPECT_EQ(items, expected);
  // Nothing chosen: nothing happens.
  ExpectShown(6, 4, 6, 4, [](int32_t x, int32_t y, int32_t, int32_t) { return std::pair{x, y}; });
  EXPECT_EQ(site_.repaints, 0);
}

// The table the control publishes for its hosts is the one rotate and the
// context menu use, and what the transforms drawn since the picture was shown
// amount to is the composition of their turns.
TEST_F(TransformTest, ThePublishedTableAndTurnAreTheControlsOwn) {
  struct Expected {
    const char* name;
    const char* item;
    const char* caption;
    int32_t rotation;
    Orientation turn;
  };
  const Expected kExpected[] = {
      {"90", "r90", "Rotar 90\u00ba", 3, lienzo::kQuarterClockwise},
      {"180", "r180", "Rotar 180\u00ba", 2, lienzo::kHalfTurn},
      {"270", "r270", "Rotar 270\u00ba", 4, lienzo::kQuarterCounterClockwise},
      {"horizontal", "horizontal", "Flip Horizontal", 0, lienzo::kMirrorLeftRight},
      {"vertical", "vertical", "Flip Vertical", 1, lienzo::kMirrorTopBottom},
  };
  const auto table = Control::Transforms();
  ASSERT_EQ(table.size(), std::size(kExpected));
  Prepare(10, 8, 6, 4);
  control().MouseUp(2, 2, 2);
  ASSERT_EQ(site_.popups.size(), 1u);
  ASSERT_EQ(site_.popups[0].items.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(kExpected[i].name);
    EXPECT_STREQ(table[i].name, kExpected[i].name);
    EXPECT_STREQ(table[i].item, kExpected[i].item);
    EXPECT_STREQ(table[i].caption, kExpected[i].caption);
    EXPECT_EQ(table[i].rotation, kExpected[i].rotation);
    EXPECT_TRUE(table[i].turn == kExpected[i].turn);
    EXPECT_EQ(site_.popups[0].items[i].name, table[i].item);
    EXPECT_EQ(site_.popups[0].items[i].caption, table[i].caption);
  }

  const std::string file = dir_.File("shown.bmp");
  WriteBmp(file, 6, 4, PatternColour);
  for (const TransformEntry& first : table) {
    for (const TransformEntry& second : table) {
      SCOPED_TRACE(std::string(first.name) + " then " + second.name);
      ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(file)}).ok());
      EXPECT_TRUE(control().ShownTurn().IsIdentity());
      ASSERT_TRUE(control().Call("rotate", {rt::Variant(first.name)}).ok());
      EXPECT_TRUE(control().ShownTurn() == first.turn);
      ASSERT_TRUE(control().Call("rotate", {rt::Variant(second.name)}).ok());
      EXPECT_TRUE(control().ShownTurn() == first.turn.Then(second.turn));
    }
  }
  // Any other text mirrors, and counts as the mirror it draws.
  ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(file)}).ok());
  ASSERT_TRUE(control().Call("rotate", {rt::Variant("Vertical")}).ok());
  EXPECT_TRUE(control().ShownTurn() == lienzo::kMirrorLeftRight);
}

struct MenuCase {
  const char* item;
  bool quarter;
  SourceOf from;
};

TEST_F(TransformTest, EachMenuItemRunsItsTransform) {
  const MenuCase cases[] = {{"r90", true, kQuarterClockwise},
                            {"r180", false, kHalfTurn},
                            {"r270", true, kQuarterCounter},
                            {"horizontal", false, kMirrorLeftRight},
                            {"vertical", false, kMirrorTopBottom}};
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.item);
    Prepare(6, 4, 6, 4);
    site_.popupChoice = c.item;
    control().MouseUp(2, 1, 1);
    if (c.quarter) {
      ExpectShown(4, 6, 6, 4, c.from);
    } else {
      ExpectShown(6, 4, 6, 4, c.from);
    }
    EXPECT_EQ(site_.repaints, 1);
    EXPECT_TRUE(site_.failures.empty());
  }
}

// The listener resizes Picture1 and the engine then copies the turned picture
// onto all of it, so what the resize would draw is left undrawn; should that
// copy fail, Picture1 shows what the resize drew: the kept corner and the
// back colour.
TEST_F(TransformTest, AQuarterTurnWhoseCopyFailsLeavesPicture1AsTheResizeDrewIt) {
  for (const char* tipo : {"90", "270"}) {
    SCOPED_TRACE(tipo);
    Prepare(6, 4, 6, 4);
    gdi::testing::FailNext(gdi::testing::Call::BitBlt);
    ASSERT_TRUE(control().Call("rotate", {rt::Variant(tipo)}).ok());
    gdi::testing::ClearFailures();
    ASSERT_EQ(vv().picture1().WidthPx(), 4);
    ASSERT_EQ(vv().picture1().HeightPx(), 6);
    const uint32_t back = ToSnapshotPixel(vv().picture1().BackColor());
    const rt::Snapshot shown = control().Render();
    ASSERT_EQ(shown.width, 4);
    for (int32_t y = 0; y < 6; ++y) {
      for (int32_t x = 0; x < 4; ++x) {
        const uint32_t want = y < 4 ? ToSnapshotPixel(PatternColour(x, y)) : back;
        EXPECT_EQ(shown.pixels[static_cast<size_t>(y * 4 + x)], want) << x << "," << y;
      }
    }
    EXPECT_EQ(site_.repaints, 1);
    EXPECT_TRUE(site_.boxes.empty());
  }
}

TEST_F(TransformTest, EngineSetUpFailureShowsTwoBoxesAndRefreshes) {
  const struct {
    gdi::testing::Call call;
    const char* text;
  } failures[] = {{gdi::testing::Call::CreateCompatibleDC, "Error creating memory DC"},
                  {gdi::testing::Call::CreateCompatibleBitmap, "Error creating DIB"}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.text);
    Prepare(6, 4, 6, 4);
    site_.boxes.clear();
    gdi::testing::FailNext(f.call);
    ASSERT_TRUE(control().Call("rotate", {rt::Variant("90")}).ok());
    gdi::testing::ClearFailures();
    EXPECT_EQ(site_.boxes,
              (std::vector<Box>{{f.text, "Translation class error", 16},
                                {"Error translating image!", "clsTrans:TransImage()", 16}}));
    EXPECT_EQ(site_.repaints, 1);
    EXPECT_TRUE(site_.extentRequests.empty());
    ExpectShown(6, 4, 6, 4, [](int32_t x, int32_t y, int32_t, int32_t) { return std::pair{x, y}; });
  }
}

TEST_F(TransformTest, SizeBeyondSixteenBitsEndsRotateWithOverflow) {
  control().Resize(40000, 2);
  site_.repaints = 0;
  const rt::InvokeResult r = control().Call("rotate", {rt::Variant("horizontal")});
  EXPECT_EQ(r.number, 6);
  EXPECT_TRUE(site_.boxes.empty());
  EXPECT_EQ(site_.repaints, 0) << "nothing is refreshed";
  EXPECT_EQ(vv().picture1().WidthPx(), 40000);
}

TEST_F(TransformTest, ErrorLeavingRotateFromAMenuItemIsReported) {
  Prepare(40000, 2, 40000, 2);
  site_.popupChoice = "r180";
  control().MouseUp(2, 1, 1);
  ASSERT_EQ(site_.failures.size(), 1u);
  EXPECT_EQ(site_.failures[0].number, 6);
  EXPECT_EQ(site_.failures[0].source, "Lienzo.VivoraziziVudaza.r180_Click");
  // Still usable.
  control().Resize(6, 4);
  PaintPattern(vv().picture1().hDC(), 6, 4);
  site_.popupChoice = "vertical";
  control().MouseUp(2, 1, 1);
  ExpectShown(6, 4, 6, 4, kMirrorTopBottom);
}

TEST_F(TransformTest, BitmapFailuresWhileTheListenerResizesAreReportedAndLeakNothing) {
  // The engine's work bitmap is the first bitmap a quarter turn makes; the
  // swap (the control's own surface, Picture1 in Resize) and the listener's
  // Move make the next ones. Whichever of them fails, the failure reaches the
  // site from the notification it happened in, nothing leaks, and the control
  // goes on working.
  bool engineFailed = false;
  std::set<std::string> reportedFrom;
  for (int32_t attempt = 0; attempt < 8; ++attempt) {
    const int32_t skip = attempt % 4;
    // Without the swap the listener's Move is the first to need a bitmap.
    site_.grantExtent = attempt < 4;
    SCOPED_TRACE(::testing::Message() << "skip " << skip << " grant " << site_.grantExtent);
    Prepare(6, 4, 6, 4);
    site_.failures.clear();
    site_.boxes.clear();
    site_.popupChoice = "r90";
    gdi::testing::FailNext(gdi::testing::Call::CreateCompatibleBitmap, skip);
    control().MouseUp(2, 1, 1);
    gdi::testing::ClearFailures();
    if (!site_.boxes.empty()) {
      engineFailed = true;
      EXPECT_EQ(site_.BoxTexts(),
                (std::vector<std::string>{"Error creating DIB", "Error translating image!"}));
    }
    for (const RecordingSite::Failure& f : site_.failures) {
      EXPECT_EQ(f.number, 7) << f.source;
      reportedFrom.insert(f.source);
    }
    site_.grantExtent = true;
    control().Resize(6, 4);
    PaintPattern(vv().picture1().hDC(), 6, 4);
    ASSERT_TRUE(control().Call("rotate", {rt::Variant("vertical")}).ok());
    ExpectShown(6, 4, 6, 4, kMirrorTopBottom);
  }
  EXPECT_TRUE(engineFailed);
  // A Move failing in the swap's Resize is that notification's; one failing in
  // the listener ends rotate, and so the menu item's click.
  EXPECT_EQ(reportedFrom, (std::set<std::string>{"Lienzo.VivoraziziVudaza.UserControl_Resize",
                                                 "Lienzo.VivoraziziVudaza.r90_Click"}));
}

TEST_F(TransformTest, NestedRotateInsideTheEnginesErrorBoxRunsWithItsOwnEngine) {
  Prepare(6, 4, 6, 4);
  gdi::testing::FailNext(gdi::testing::Call::CreateCompatibleBitmap);
  // While the failing engine still holds its memory surface, the container
  // calls rotate again from inside the error box.
  site_.DuringBox(0, [&] {
    gdi::testing::ClearFailures();
    EXPECT_TRUE(control().Call("rotate", {rt::Variant("vertical")}).ok());
  });
  ASSERT_TRUE(control().Call("rotate", {rt::Variant("90")}).ok());
  EXPECT_EQ(site_.BoxTexts(),
            (std::vector<std::string>{"Error creating DIB", "Error translating image!"}));
  EXPECT_EQ(site_.repaints, 2);
  ExpectShown(6, 4, 6, 4, kMirrorTopBottom);
}

TEST_F(TransformTest, NestedRotateInsideTheSwapsTraceRunsWhileTheOuterEngineWaits) {
  Prepare(6, 4, 6, 4);
  EnableTrace();
  // The swap's Resize traces "4 X 6" before it moves Picture1; inside that box
  // the container mirrors the still 6 x 4 picture, and that transform swaps
  // the now portrait control back ("6 X 4").
  site_.DuringBox(0,
                  [&] { EXPECT_TRUE(control().Call("rotate", {rt::Variant("horizontal")}).ok()); });
  ASSERT_TRUE(control().Call("rotate", {rt::Variant("90")}).ok());
  EXPECT_EQ(site_.BoxTexts(), (std::vector<std::string>{"4 X 6", "6 X 4"}));
  EXPECT_EQ(control().WidthPx(), 6);
  EXPECT_EQ(control().HeightPx(), 4);
  // The outer engine read its source before the event, so its quarter turn
  // is what Picture1 holds in the end, at the turned size.
  ExpectShown(4, 6, 6, 4, kQuarterClockwise, /*onSurface=*/true);
  EXPECT_EQ(site_.repaints, 2);
  EXPECT_TRUE(site_.failures.empty());
}

}  // namespace
}  // namespace lienzo::testing
