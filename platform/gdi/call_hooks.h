#pragma once
// Fault injection and the call log behind gdi_testing.h, for every entry
// point of the drawing layer (metafile and icon calls included).
//
// Pattern for an entry point:
//   HBITMAP CreateBitmap(...) {
//     if (detail::InjectFailure(Call::CreateBitmap)) return detail::Logged(Call::CreateBitmap, 0,
//     0, 0);
//     ...
//     return detail::Logged(Call::CreateBitmap, 0, 0, result);
//   }
// Both checks are one load of a global flag and a branch that is never taken
// while no test arms them, so production code pays nothing measurable.
#include <cstdint>

#include "platform/gdi/gdi_testing.h"

namespace lienzo::gdi::detail {

struct CallHooks {
  bool failuresArmed = false;
  bool logging = false;
};
extern CallHooks g_callHooks;

bool InjectFailureSlow(testing::Call call);
void LogCallSlow(testing::Call call, int32_t arg0, int32_t arg1, int32_t result);

// True when a test asked this call to fail; the caller then returns its
// failure value without any effect.
inline bool InjectFailure(testing::Call call) {
  return g_callHooks.failuresArmed && InjectFailureSlow(call);
}

// Records the call while logging is on and passes `result` through.
template <class R>
inline R Logged(testing::Call call, int32_t arg0, int32_t arg1, R result) {
  if (g_callHooks.logging) LogCallSlow(call, arg0, arg1, static_cast<int32_t>(result));
  return result;
}

}  // namespace lienzo::gdi::detail
