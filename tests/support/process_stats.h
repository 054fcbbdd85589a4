#pragma once
// What a test can read about its own process to prove that nothing leaked and
// that memory stayed bounded.
#include <cstdint>

namespace lienzo::testing {

// Open file descriptors of this process (entries of /proc/self/fd, not
// counting the one used to list them).
int CountOpenFds();

// Threads of this process (entries of /proc/self/task).
int CountThreads();

// Peak resident set size so far (VmHWM), in KiB; 0 when unknown.
int64_t PeakRssKiB();
// Current resident set size (VmRSS), in KiB; 0 when unknown.
int64_t CurrentRssKiB();
// Resets the peak to the current size (writes 5 to /proc/self/clear_refs);
// false when the kernel does not allow it, and then PeakRssKiB keeps the
// process-wide peak.
bool ResetPeakRss();

}  // namespace lienzo::testing
