#pragma once
// The one leak check of the tests that use the drawing layer: a fixture base
// under which every test starts with no live drawing object and must end with
// none, with every borrow of the screen's surface given back and no call
// given a stale or wrong-kind handle. The end check runs in the base's
// destructor, after the derived fixture's TearDown and members are gone, so
// a fixture that owns handles is judged after it has released them, and a
// derived SetUp or TearDown cannot switch the check off by not calling ours.
//
// Header-only: it needs the drawing layer's test hooks, which only the test
// binaries that link the drawing layer have.
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/gdi_testing.h"

namespace lienzo::testing {

// The live drawing objects by kind, e.g. "1 surface, 2 bitmaps"; "none".
inline std::string DescribeLiveObjects() {
  using gdi::testing::ObjKind;
  static constexpr struct {
    ObjKind kind;
    const char* one;
    const char* many;
  } kKinds[] = {
      {ObjKind::Surface, "surface", "surfaces"},
      {ObjKind::Bitmap, "bitmap", "bitmaps"},
      {ObjKind::Palette, "palette", "palettes"},
      {ObjKind::Metafile, "metafile", "metafiles"},
      {ObjKind::EnhMetafile, "enhanced metafile", "enhanced metafiles"},
      {ObjKind::Icon, "icon", "icons"},
  };
  std::string text;
  for (const auto& k : kKinds) {
    const int32_t n = gdi::testing::LiveObjects(k.kind);
    if (n == 0) continue;
    if (!text.empty()) text += ", ";
    text += std::to_string(n) + " " + (n == 1 ? k.one : k.many);
  }
  return text.empty() ? "none" : text;
}

template <typename Base = ::testing::Test>
class LeakChecked : public Base {
 protected:
  LeakChecked() { Start(); }
  ~LeakChecked() override {
    gdi::testing::ClearFailures();
    EXPECT_EQ(gdi::testing::LiveObjectsTotal(), 0)
        << "drawing objects outlived the test: " << DescribeLiveObjects();
    EXPECT_EQ(gdi::testing::ScreenBorrows(), 0) << "the screen's surface was not given back";
    if (checkLookups_) {
      const gdi::testing::BadLookups bad = gdi::testing::CountBadLookups();
      EXPECT_TRUE(bad.none()) << "a call was given a stale or wrong handle: " << bad.stale
                              << " stale, " << bad.wrongKind << " of the wrong kind";
    }
  }

  // For a test that hands the drawing layer stale or wrong-kind handles on
  // purpose and checks the counts itself.
  void AllowBadLookups() { checkLookups_ = false; }

 private:
  // A fatal failure here skips the test body, as one in SetUp would.
  void Start() {
    gdi::testing::ClearFailures();
    gdi::testing::ResetBadLookups();
    ASSERT_EQ(gdi::testing::LiveObjectsTotal(), 0)
        << "an earlier test left drawing objects behind: " << DescribeLiveObjects();
    ASSERT_EQ(gdi::testing::ScreenBorrows(), 0) << "an earlier test kept the screen's surface";
  }

  bool checkLookups_ = true;
};

using LeakCheckedTest = LeakChecked<::testing::Test>;

}  // namespace lienzo::testing
