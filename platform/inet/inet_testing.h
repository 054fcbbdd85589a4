#pragma once
// Test hooks of the transfer component: settings a test needs and no caller
// of the component sets, reached without widening InetCtrl's interface.
#include <cstddef>

#include "platform/inet/inet_ctrl.h"

namespace lienzo::inet::testing {

// Where `ctrl`'s bodies move from memory to a file (default 4 MiB), from its
// next Execute on: a test spools a body of a few hundred KiB instead of
// sending megabytes.
void SetMemoryLimit(InetCtrl& ctrl, size_t bytes);

}  // namespace lienzo::inet::testing
