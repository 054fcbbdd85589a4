#pragma once
// A fixture base that fails the test when drawing objects outlive it. Being a
// base, its destructor runs after the derived fixture's members are gone.
#include <gtest/gtest.h>

#include "platform/gdi/gdi_testing.h"

namespace lienzo::rt::testing {

class LeakCheckedTest : public ::testing::Test {
 protected:
  ~LeakCheckedTest() override {
    gdi::testing::ClearFailures();
    EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore_) << "drawing objects leaked";
    EXPECT_TRUE(gdi::testing::CountBadLookups().none())
        << "a stale or wrong handle was used: " << gdi::testing::CountBadLookups().stale
        << " stale, " << gdi::testing::CountBadLookups().wrongKind << " of the wrong kind";
  }

 private:
  int32_t liveBefore_ = (gdi::testing::ResetBadLookups(), gdi::testing::LiveObjectsTotal());
};

}  // namespace lienzo::rt::testing
