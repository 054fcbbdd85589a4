#include "lienzo/message_loop.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/error.h"

namespace lienzo::rt {

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds until `due`, rounded up: waking a fraction early would
// find the timer not yet due and make the caller's loop spin.
int MillisUntil(Clock::time_point due, Clock::time_point now) {
  if (due <= now) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
  return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

}  // namespace

MessageLoop& MessageLoop::Current() {
  // Never destroyed: components that outlive main() (static holders of
  // transfers) may still unwatch their descriptors on their way out.
  static MessageLoop* const loop = new MessageLoop();
  return *loop;
}

template <typename Fn>
void MessageLoop::Guarded(Fn&& fn) noexcept {
  try {
    fn();
  } catch (...) {
    try {
      Fail(CaughtError("Lienzo message loop"));
    } catch (...) {
      // No memory left even for the report: the task is dropped unreported.
    }
  }
}

void MessageLoop::Fail(const Error& error) noexcept {
  if (!failureHandler_) {
    WriteFailureLine(error);
    return;
  }
  try {
    // A copy: the handler may replace itself while it runs.
    FailureHandler handler = failureHandler_;
    handler(error);
  } catch (...) {
    // The handler itself failed; the line on stderr is the last place left.
    WriteFailureLine(error);
  }
}

MessageLoop::FailureHandler MessageLoop::SetFailureHandler(FailureHandler handler) {
  return std::exchange(failureHandler_, std::move(handler));
}

void MessageLoop::Post(Task task) {
  if (!task) return;
  queue_.push_back(QueuedTask{nextSeq_++, std::move(task)});
  if (observer_) observer_->Posted();
}

int MessageLoop::DeliverQueued() {
  // Sequence numbers rather than a count: a nested delivery (a task that
  // yields) may run part of this batch, and this call must still stop at the
  // tasks posted after it began.
  const uint64_t last = nextSeq_ - 1;
  int ran = 0;
  while (!queue_.empty() && queue_.front().seq <= last) {
    Task task = std::move(queue_.front().task);
    queue_.pop_front();
    Guarded(task);
    ++ran;
  }
  return ran;
}

void MessageLoop::Watch(int fd, uint32_t events, FdCallback cb) {
  events &= (kFdRead | kFdWrite);
  if (fd < 0 || events == 0 || !cb) {
    Unwatch(fd);
    return;
  }
  watches_[fd] = WatchEntry{events, std::move(cb)};
  if (observer_) observer_->WatchChanged(fd, events);
}

void MessageLoop::Unwatch(int fd) {
  if (watches_.erase(fd) > 0 && observer_) observer_->WatchChanged(fd, 0);
}

void MessageLoop::SetTimer(std::chrono::milliseconds due, Task cb) {
  if (!cb) {
    CancelTimer();
    return;
  }
  if (due.count() < 0) due = std::chrono::milliseconds(0);
  timer_ = TimerEntry{Clock::now() + due, std::move(cb)};
  if (observer_) observer_->TimerChanged(due);
}

void MessageLoop::CancelTimer() {
  if (!timer_) return;
  timer_.reset();
  if (observer_) observer_->TimerChanged(std::nullopt);
}

void MessageLoop::SetObserver(LoopObserver* observer) {
  observer_ = observer;
  if (!observer_) return;
  for (const auto& [fd, entry] : watches_) observer_->WatchChanged(fd, entry.events);
  if (timer_) {
    observer_->TimerChanged(std::chrono::milliseconds(MillisUntil(timer_->due, Clock::now())));
  }
  if (!queue_.empty()) observer_->Posted();
}

void MessageLoop::FdReady(int fd, uint32_t readyEvents) {
  auto it = watches_.find(fd);
  if (it == watches_.end()) return;  // unwatched since the host saw it ready
  const uint32_t events = readyEvents & it->second.events;
  if (events == 0) return;
  // A copy: the callback may unwatch its own descriptor.
  FdCallback cb = it->second.cb;
  Guarded([&] { cb(fd, events); });
}

void MessageLoop::TimerFired() {
  if (!timer_) return;
  // Single-shot: cleared before it runs, so the callback may arm the next one.
  Task cb = std::move(timer_->cb);
  timer_.reset();
  Guarded(cb);
}

void MessageLoop::PollOnce(std::chrono::milliseconds timeout) {
  int waitMs = timeout.count() <= 0           ? 0
               : timeout.count() > 0x7fffffff ? 0x7fffffff
                                              : static_cast<int>(timeout.count());
  // Queued work must not wait behind a poll.
  if (!queue_.empty()) waitMs = 0;

  if (watches_.empty() && !timer_) {
    DeliverQueued();
    return;
  }
  if (timer_) {
    const int untilTimer = MillisUntil(timer_->due, Clock::now());
    if (untilTimer < waitMs) waitMs = untilTimer;
  }

  std::vector<pollfd> fds;
  fds.reserve(watches_.size());
  for (const auto& [fd, entry] : watches_) {
    short ev = 0;
    if (entry.events & kFdRead) ev |= POLLIN;
    if (entry.events & kFdWrite) ev |= POLLOUT;
    fds.push_back(pollfd{fd, ev, 0});
  }

  int n;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    n = ::poll(fds.data(), fds.size(), waitMs);
    if (n >= 0 || errno != EINTR) break;
    waitMs = MillisUntil(deadline, Clock::now());
  }
  if (n < 0) {
    Fail(Error(err::kDeviceIo, std::string("poll failed: ") + std::strerror(errno),
               "Lienzo message loop"));
    // Nothing is known about the descriptors; the queue can still run.
    n = 0;
  }

  if (n > 0) {
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.revents & POLLNVAL) {
        // Closed while still watched: dropping it is the only way not to
        // report it ready on every later poll.
        Unwatch(p.fd);
        Fail(Error(err::kDeviceIo,
                   "descriptor " + std::to_string(p.fd) + " was closed while watched",
                   "Lienzo message loop"));
        continue;
      }
      uint32_t ready = 0;
      if (p.revents & (POLLIN | POLLPRI)) ready |= kFdRead;
      if (p.revents & POLLOUT) ready |= kFdWrite;
      // Errors and hang-ups are told to whatever the owner waits for, which
      // then finds out by reading or writing.
      if (p.revents & (POLLERR | POLLHUP)) ready |= kFdRead | kFdWrite;
      FdReady(p.fd, ready);
    }
  }

  if (timer_ && Clock::now() >= timer_->due) TimerFired();
  DeliverQueued();
}

}  // namespace lienzo::rt
