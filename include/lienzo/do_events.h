#pragma once
// The yield: lets the container and the run time's own queue run once.
#include "lienzo/export.h"
#include "lienzo/site.h"

namespace lienzo::rt {

// Pumps the host's events once (site->PumpEvents(), when there is a site),
// then lets MessageLoop::Current() do what is due: without a host observer it
// polls the watched descriptors and the timer without waiting (or for at most
// a couple of milliseconds while something counts itself busy and nothing is
// queued, so a wait loop around DoEvents never burns a core) and delivers the
// queue; with an observer the host served the descriptors in PumpEvents, so
// only the queue is delivered. Never blocks long, never spins.
LIENZO_API void DoEvents(Site* site);

}  // namespace lienzo::rt
