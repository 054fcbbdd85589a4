#pragma once
// Overflow-tested 16- and 32-bit integer arithmetic: an overflow is run-time
// error 6 ("Overflow"), as the control's arithmetic expects.
#include <cstdint>
#include <limits>

#include "platform/core/error.h"

namespace lienzo::rt {

template <typename T>
struct Checked {
  static_assert(std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t>);

  static T add(T a, T b) {
    T r;
    if (__builtin_add_overflow(a, b, &r)) Raise(err::kOverflow);
    return r;
  }
  static T sub(T a, T b) {
    T r;
    if (__builtin_sub_overflow(a, b, &r)) Raise(err::kOverflow);
    return r;
  }
  static T mul(T a, T b) {
    T r;
    if (__builtin_mul_overflow(a, b, &r)) Raise(err::kOverflow);
    return r;
  }
  static T neg(T a) {
    if (a == std::numeric_limits<T>::min()) Raise(err::kOverflow);
    return static_cast<T>(-a);
  }
  static T abs(T a) { return a < 0 ? neg(a) : a; }
};

using Checked16 = Checked<int16_t>;
using Checked32 = Checked<int32_t>;

}  // namespace lienzo::rt
