#include "lienzo/do_events.h"

#include <chrono>

#include "lienzo/message_loop.h"

namespace lienzo::rt {

void DoEvents(Site* site) {
  if (site) site->PumpEvents();
  MessageLoop& loop = MessageLoop::Current();
  if (loop.HasObserver()) {
    // The host's own notifiers served the descriptors and the timer while it
    // pumped; what remains is the run time's queue.
    loop.DeliverQueued();
    return;
  }
  // While a transfer is under way and nothing is queued, waiting a moment on
  // its sockets turns a caller's wait loop from a spin into a sleep.
  const bool brief = loop.Busy() && !loop.HasQueued();
  loop.PollOnce(std::chrono::milliseconds(brief ? 2 : 0));
}

}  // namespace lienzo::rt
