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
// Both checks are one load of a global pointer and a branch that is never
// taken while no test arms them, so production code pays nothing measurable.
// The hooks themselves live in the test-only library (gdi_testing.cpp).
#include <cstdint>

#include "platform/gdi/gdi_testing.h"

namespace lienzo::gdi::detail {

struct CallHooks {
  // Set while a test has armed a failure; true when this call is to fail.
  bool (*injectFailure)(testing::Call call) = nullptr;
  // Set while a test logs calls.
  void (*logCall)(testing::Call call, int32_t arg0, int32_t arg1, int32_t result) = nullptr;
  // The widest block of pixels a turn across the diagonal may move at once
  // (testing::LimitTurnBlock); 0 while no test limits it.
  int32_t turnBlockLimit = 0;
  // Turned pictures larger than this many bytes are written past the caches
  // (testing::StreamTurnsLargerThan); 0: the layer's own size.
  int64_t turnStreamBytes = 0;
};
extern CallHooks g_callHooks;

// The side of the squares the turns move with the limit applied (8, 4 or 1).
int32_t TurnBlockSide();

// True when a test asked this call to fail; the caller then returns its
// failure value without any effect.
inline bool InjectFailure(testing::Call call) {
  return g_callHooks.injectFailure != nullptr && g_callHooks.injectFailure(call);
}

// Records the call while logging is on and passes `result` through.
template <class R>
inline R Logged(testing::Call call, int32_t arg0, int32_t arg1, R result) {
  if (g_callHooks.logCall != nullptr)
    g_callHooks.logCall(call, arg0, arg1, static_cast<int32_t>(result));
  return result;
}

}  // namespace lienzo::gdi::detail
