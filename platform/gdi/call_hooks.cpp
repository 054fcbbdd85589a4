// The seam the drawing layer's test hooks (gdi_testing.cpp) plug into: both
// hooks stay null in a program that does not link them.
#include "platform/gdi/call_hooks.h"

namespace lienzo::gdi::detail {

// Entry points test the two flags here inline and reach the slow functions below only when one is
// set. FailNext arms a per-call countdown that InjectFailureSlow runs down, while StartCallLog and
// StopCallLog bracket the records that LogCallSlow appends. The flags mirror the counters and the
// log switch held beside them, so code that changes a counter must keep failuresArmed in step. The
// live and bad-lookup counts come straight from the handle table.
constinit CallHooks g_callHooks;

}  // namespace lienzo::gdi::detail
