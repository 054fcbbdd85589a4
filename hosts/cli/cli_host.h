#pragma once
// Runs the headless host: creates the control, delivers its size and
// properties, runs the steps in order and keeps the message loop going until
// every transfer is over, the way a page stays alive while a download completes.
#include <cstdio>

#include "hosts/cli/cli_options.h"

namespace lienzo::cli {

// lienzo's exit codes.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitStepFailed = 1;  // a step failed; no further step ran
inline constexpr int kExitUsage = 2;       // the command line is bad
// Every step ran, but a notification failed (a picture that could not be
// shown, a transfer that failed) or an error message box was shown.
inline constexpr int kExitNotificationFailed = 3;

int RunHost(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace lienzo::cli
