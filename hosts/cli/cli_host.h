#pragma once
// Runs the headless host: creates the control, delivers its size and
// properties, runs the steps in order and keeps the message loop going until
// every transfer is over, the way a page stays alive while a download completes.
#include <cstdio>

#include "hosts/cli/cli_options.h"

namespace lienzo::cli {

// Exit codes: 0 success, 1 a step failed (no further step runs).
int RunHost(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace lienzo::cli
