#pragma once
// The run-time error a call raises, for tables of failing cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "lienzo/error.h"
#include "platform/core/error.h"

namespace lienzo::testing {

// The number of the rt::Error that `fn` raises, 0 when it returns. A raised
// error must describe itself: an empty description fails the test. With a
// `subject`, the description must be the number's standard text, followed
// (for a subject that is not empty) by ": " and the subject, and possibly
// more after it (a reason).
template <typename Fn>
int32_t ErrorOf(Fn&& fn, const std::optional<std::string>& subject = std::nullopt) {
  try {
    fn();
  } catch (const rt::Error& e) {
    EXPECT_FALSE(e.description().empty()) << "error " << e.number() << " without a description";
    if (subject && subject->empty()) {
      EXPECT_EQ(e.description(), rt::DescribeError(e.number()));
    } else if (subject) {
      EXPECT_EQ(e.description().rfind(rt::DescribeError(e.number()) + ": " + *subject, 0), 0u)
          << e.description();
    }
    return e.number();
  }
  return 0;
}

}  // namespace lienzo::testing
