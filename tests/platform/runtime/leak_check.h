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
  }

 private:
  int32_t liveBefore_ = gdi::testing::LiveObjectsTotal();
};

}  // namespace lienzo::rt::testing
