#pragma once
// The run time's one-thread message loop: a queue of posted notifications, the
// descriptors and the single-shot timer that platform components (the transfer
// component) ask to be watched, and the yield (DoEvents).
//
// A host serves the loop in one of two ways:
//  - headless: call PollOnce(timeout) from its own loop; it poll()s the watched
//    descriptors and the timer, dispatches them and delivers the queue;
//  - with a toolkit: install a LoopObserver, map watches onto its own socket
//    notifiers and timers, and call FdReady()/TimerFired()/DeliverQueued()
//    from them.
//
// Threading: the loop belongs to the host's one user-interface thread. It takes
// no locks; calling it from any other thread is a bug.
//
// Failures: a task, a descriptor callback or the timer callback that throws
// never unwinds into the host. The loop catches at that boundary and hands the
// failure (as an rt::Error; other exceptions are wrapped) to the failure
// handler, which by default writes one line to stderr. Hosts install their own
// (typically forwarding to the site's ReportFailure).
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "lienzo/error.h"
#include "lienzo/export.h"

namespace lienzo::rt {

enum FdEvents : uint32_t { kFdRead = 1, kFdWrite = 2 };

class LIENZO_API LoopObserver {
 public:
  virtual ~LoopObserver() = default;
  virtual void WatchChanged(int fd, uint32_t events) = 0;  // events 0: stop watching fd
  virtual void TimerChanged(
      std::optional<std::chrono::milliseconds> due) = 0;  // nullopt: cancelled
  virtual void Posted() = 0;  // something was queued; deliver it when idle
};

class LIENZO_API MessageLoop {
 public:
  using FdCallback = std::function<void(int fd, uint32_t readyEvents)>;
  using Task = std::function<void()>;
  using FailureHandler = std::function<void(const Error&)>;

  // The loop of this (the only UI) thread.
  static MessageLoop& Current();

  // Queue a notification; it runs when the host is idle or when code yields.
  void Post(Task task);
  // Runs the tasks queued before the call (tasks they post wait for the next
  // delivery). Returns how many ran.
  int DeliverQueued();
  bool HasQueued() const { return !queue_.empty(); }
  size_t QueuedCount() const { return queue_.size(); }

  // Descriptor and timer service used by platform components.
  void Watch(int fd, uint32_t events, FdCallback cb);  // replaces an earlier watch of fd
  void Unwatch(int fd);
  void SetTimer(std::chrono::milliseconds due, Task cb);  // replaces the pending timer
  void CancelTimer();
  bool HasWatches() const { return !watches_.empty() || timer_.has_value(); }

  // Host side.
  // Installing an observer replays the current watches and timer to it, and
  // Posted() when something is already queued.
  void SetObserver(LoopObserver* observer);  // nullptr: back to PollOnce
  bool HasObserver() const { return observer_ != nullptr; }
  void FdReady(int fd, uint32_t readyEvents);
  void TimerFired();
  // Headless service: waits up to `timeout` for a watched descriptor or the
  // timer (never longer than the timer's due time), dispatches, then delivers
  // the queue. Returns at once when there is nothing to wait for.
  void PollOnce(std::chrono::milliseconds timeout);

  // Something (a transfer) counts itself busy while under way; hosts run
  // their loop until no one is busy and the queue is empty.
  void AddBusy() { ++busy_; }
  void RemoveBusy() {
    if (busy_ > 0) --busy_;
  }
  bool Busy() const { return busy_ > 0; }

  // Where failures of tasks and callbacks go; an empty handler restores the
  // default (one line on stderr). Returns the handler it replaced.
  FailureHandler SetFailureHandler(FailureHandler handler);

 private:
  struct QueuedTask {
    uint64_t seq;
    Task task;
  };
  // Runs `fn` at the loop's boundary: nothing it throws escapes.
  template <typename Fn>
  void Guarded(Fn&& fn) noexcept;
  void Fail(const Error& error) noexcept;

  struct WatchEntry {
    uint32_t events;
    FdCallback cb;
  };
  struct TimerEntry {
    std::chrono::steady_clock::time_point due;
    Task cb;
  };
  std::deque<QueuedTask> queue_;
  uint64_t nextSeq_ = 1;
  FailureHandler failureHandler_;
  std::map<int, WatchEntry> watches_;
  std::optional<TimerEntry> timer_;
  LoopObserver* observer_ = nullptr;
  int busy_ = 0;
};

}  // namespace lienzo::rt
