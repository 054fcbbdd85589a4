/*
 * Exercises the message loop's queue, descriptor watches, timer and the observer through which a
 * toolkit host drives it. Tests post closures or write to a real pipe, run the loop by hand with
 * DeliverQueued, PollOnce or DoEvents, and look at what ran and in which order. The fixture
 * borrows the current loop, gathers failures in a vector, and afterwards drains the queue and
 * cancels the timer. It does not remove watches: a test has to see its own gone before it ends.
 */
#include "lienzo/message_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "lienzo/do_events.h"
#include "platform/core/error.h"
#include "tests/support/recording_site.h"

namespace lienzo::rt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Pipe {
 public:
  // EXPECT and not ASSERT here and in Take: a fatal assertion returns without a value, which only
  // a void function allows.
  Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~Pipe() {
    CloseRead();
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  int readEnd() const { return fds_[0]; }
  void Send(char c) { ASSERT_EQ(::write(fds_[1], &c, 1), 1); }
  char Take() {
    char c = 0;
    EXPECT_EQ(::read(fds_[0], &c, 1), 1);
    return c;
  }
  // Setting the end to -1 lets a test close it early and the destructor call this again, without
  // closing a number the system may have given to another descriptor since.
  void CloseRead() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// The loop is process-wide: every test leaves it as it found it.
class MessageLoopTest : public ::testing::Test {
 protected:
  MessageLoop& loop = MessageLoop::Current();
  std::vector<Error> failures;

  void SetUp() override {
    // The handler captures the fixture, so the earlier one is kept and must be put back before the
    // fixture is destroyed.
    previous_ = loop.SetFailureHandler([this](const Error& e) { failures.push_back(e); });
  }
  void TearDown() override {
    // The observer is a local of the test body and already destroyed by now, so the loop has to
    // forget it before the cancelled timer is reported to anyone.
    loop.SetObserver(nullptr);
    loop.CancelTimer();
    while (loop.HasQueued()) loop.DeliverQueued();
    // Put back only after the drain above, so failures of leftover tasks still land in this
    // fixture's vector.
    loop.SetFailureHandler(std::move(previous_));
    EXPECT_FALSE(loop.HasWatches()) << "a test left a descriptor watched";
  }

  static double MillisSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }

 private:
  MessageLoop::FailureHandler previous_;
};

TEST_F(MessageLoopTest, DeliversInOrderOnlyWhatWasQueuedBefore) {
  std::string order;
  loop.Post([&] {
    order += 'A';
    loop.Post([&] { order += 'C'; });
  });
  loop.Post([&] { order += 'B'; });
  // The limit is fixed when delivery begins: A and B are counted, and C, posted by A, waits for
  // the next call.
  EXPECT_EQ(loop.DeliverQueued(), 2);
  EXPECT_EQ(order, "AB");
  EXPECT_TRUE(loop.HasQueued());
  EXPECT_EQ(loop.DeliverQueued(), 1);
  EXPECT_EQ(order, "ABC");
  EXPECT_EQ(loop.DeliverQueued(), 0);
}

TEST_F(MessageLoopTest, NestedDeliveryKeepsOrderAndLimits) {
  std::string order;
  loop.Post([&] {
    order += 'A';
    loop.Post([&] { order += 'D'; });
    loop.DeliverQueued();  // a yield inside a notification
    order += 'a';
  });
  loop.Post([&] {
    order += 'B';
    loop.Post([&] { order += 'E'; });  // after both deliveries began
  });
  loop.Post([&] { order += 'C'; });
  // The outer delivery begins with A, B and C queued. A adds D and starts a nested delivery, whose
  // limit is therefore B, C and D; B adds E beyond that limit. The nested call runs BCD, A
  // finishes with 'a', and the outer call finds none of its own tasks left, so E stays queued.
  loop.DeliverQueued();
  EXPECT_EQ(order, "ABCDa");
  ASSERT_EQ(loop.QueuedCount(), 1u);
  loop.DeliverQueued();
  EXPECT_EQ(order, "ABCDaE");
}

TEST_F(MessageLoopTest, FailingTasksGoToTheHandlerAndTheRestStillRun) {
  bool ran = false;
  loop.Post([] { Raise(err::kFileNotFound); });
  loop.Post([] { throw std::runtime_error("boom"); });
  loop.Post([] { throw 42; });
  loop.Post([] { throw std::bad_alloc(); });
  loop.Post([&] { ran = true; });
  // Tasks that throw count as delivered, so the result is five although only one ran to its end.
  EXPECT_EQ(loop.DeliverQueued(), 5);
  EXPECT_TRUE(ran);
  // The four failures arrive in posting order. A raised Error keeps its number, a standard
  // exception becomes an internal error that carries its text, a thrown int becomes an internal
  // error too, and bad_alloc is told apart as out of memory.
  ASSERT_EQ(failures.size(), 4u);
  EXPECT_EQ(failures[0].number(), err::kFileNotFound);
  EXPECT_EQ(failures[1].number(), err::kInternal);
  EXPECT_EQ(failures[1].description(), "Internal error: boom");
  EXPECT_EQ(failures[2].number(), err::kInternal);
  EXPECT_EQ(failures[2].source(), "Lienzo message loop");
  EXPECT_EQ(failures[3].number(), err::kOutOfMemory);
}

TEST_F(MessageLoopTest, DefaultHandlerWritesOneLineToStderr) {
  // A null handler selects the default one. The fixture's handler is held meanwhile and returned
  // before the assertions.
  auto mine = loop.SetFailureHandler(nullptr);
  loop.Post([] { Raise(err::kPathAccess, "cannot write x", "InetCtrl"); });
  ::testing::internal::CaptureStderr();
  loop.DeliverQueued();
  const std::string out = ::testing::internal::GetCapturedStderr();
  loop.SetFailureHandler(std::move(mine));
  EXPECT_NE(out.find("75"), std::string::npos) << out;
  EXPECT_NE(out.find("cannot write x"), std::string::npos) << out;
  EXPECT_NE(out.find("InetCtrl"), std::string::npos) << out;
  // The first line break is also the last character, which shows at once that the line is ended
  // and that there is only one.
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
}

TEST_F(MessageLoopTest, PollOnceDispatchesAReadableDescriptorThenTheQueue) {
  Pipe p;
  std::string seen;
  loop.Watch(p.readEnd(), kFdRead, [&](int fd, uint32_t ev) {
    EXPECT_EQ(fd, p.readEnd());
    EXPECT_EQ(ev, uint32_t{kFdRead});
    seen += p.Take();
    // Posted while descriptors are being served, yet expected within the same PollOnce, since the
    // queue is delivered after them.
    loop.Post([&] { seen += '!'; });
  });
  p.Send('x');
  const auto t0 = Clock::now();
  loop.PollOnce(5000ms);
  EXPECT_LT(MillisSince(t0), 4000.0);  // woke for the descriptor, not the timeout
  EXPECT_EQ(seen, "x!");
  loop.Unwatch(p.readEnd());
}

TEST_F(MessageLoopTest, PollOnceWaitsForTheTimerButNoLonger) {
  int fired = 0;
  loop.SetTimer(20ms, [&] { ++fired; });
  const auto t0 = Clock::now();
  loop.PollOnce(10s);
  const double took = MillisSince(t0);
  EXPECT_EQ(fired, 1);
  // One millisecond of slack for rounding between the timer and the clock read here.
  EXPECT_GE(took, 19.0);
  EXPECT_LT(took, 5000.0);
  EXPECT_FALSE(loop.HasWatches());  // single-shot
}

TEST_F(MessageLoopTest, PollOnceWaitsTheTimeoutWhenNothingIsDue) {
  Pipe p;
  int calls = 0;
  loop.Watch(p.readEnd(), kFdRead, [&](int, uint32_t) { ++calls; });
  int fired = 0;
  // Due long after the 15 ms timeout. It refers to a local of this test, and TearDown cancels it
  // before it could run.
  loop.SetTimer(10s, [&] { ++fired; });
  const auto t0 = Clock::now();
  loop.PollOnce(15ms);
  EXPECT_GE(MillisSince(t0), 14.0);  // slept in poll() instead of returning to spin
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(fired, 0);
  loop.Unwatch(p.readEnd());
}

TEST_F(MessageLoopTest, PollOnceWithNothingToWaitForReturnsAtOnce) {
  bool ran = false;
  loop.Post([&] { ran = true; });
  const auto t0 = Clock::now();
  loop.PollOnce(50ms);
  EXPECT_TRUE(ran);
  EXPECT_LT(MillisSince(t0), 40.0);
  // The second call finds no task, watch or timer, and must not sleep out its 50 ms either.
  const auto t1 = Clock::now();
  loop.PollOnce(50ms);
  EXPECT_LT(MillisSince(t1), 40.0);
}

TEST_F(MessageLoopTest, QueuedWorkIsNotHeldBehindAWatch) {
  Pipe p;
  loop.Watch(p.readEnd(), kFdRead, [](int, uint32_t) {});
  bool ran = false;
  loop.Post([&] { ran = true; });
  const auto t0 = Clock::now();
  // The pipe stays silent, so a poll that ignored the queued task would sleep for the whole five
  // seconds.
  loop.PollOnce(5000ms);
  EXPECT_TRUE(ran);
  EXPECT_LT(MillisSince(t0), 4000.0);
  loop.Unwatch(p.readEnd());
}

TEST_F(MessageLoopTest, ADescriptorClosedWhileWatchedIsDroppedAndReported) {
  Pipe p;
  // Saved first, because readEnd() gives -1 after CloseRead, and the report is expected to name
  // the old number.
  const int fd = p.readEnd();
  int calls = 0;
  loop.Watch(fd, kFdRead, [&](int, uint32_t) { ++calls; });
  p.CloseRead();
  loop.PollOnce(0ms);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(loop.HasWatches());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].description().find(std::to_string(fd)), std::string::npos);
}

TEST_F(MessageLoopTest, ACallbackMayUnwatchItselfAndFailuresAreCaught) {
  Pipe p;
  loop.Watch(p.readEnd(), kFdRead, [&](int fd, uint32_t) {
    p.Take();
    loop.Unwatch(fd);  // destroys the stored callback while it runs
    // Raised after the watch is gone: the failure still has to reach the handler, and the loop
    // must not need the removed entry once the callback leaves.
    Raise(err::kDeviceIo);
  });
  p.Send('y');
  loop.PollOnce(1000ms);
  EXPECT_FALSE(loop.HasWatches());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].number(), err::kDeviceIo);
}

// Keeps the full history of what the loop reports, so a test can tell the replay from later
// changes. An event mask of 0 means the watch was removed, and an empty timer value means nothing
// is armed.
class RecordingObserver : public LoopObserver {
 public:
  std::vector<std::pair<int, uint32_t>> watches;
  std::vector<std::optional<std::chrono::milliseconds>> timers;
  int posted = 0;
  void WatchChanged(int fd, uint32_t events) override { watches.emplace_back(fd, events); }
  void TimerChanged(std::optional<std::chrono::milliseconds> due) override {
    timers.push_back(due);
  }
  void Posted() override { ++posted; }
};

TEST_F(MessageLoopTest, AToolkitHostIsToldEverythingAndDrivesTheCallbacks) {
  Pipe p;
  const int fd = p.readEnd();
  std::vector<uint32_t> ready;
  loop.Watch(fd, kFdRead, [&](int, uint32_t ev) { ready.push_back(ev); });
  int fired = 0;
  loop.SetTimer(50ms, [&] {
    if (++fired == 1) loop.SetTimer(5ms, [&] { ++fired; });  // re-arms from its own callback
  });

  RecordingObserver obs;
  loop.SetObserver(&obs);  // replays what is already there
  ASSERT_EQ(obs.watches.size(), 1u);
  EXPECT_EQ(obs.watches[0], std::make_pair(fd, uint32_t{kFdRead}));
  ASSERT_EQ(obs.timers.size(), 1u);
  ASSERT_TRUE(obs.timers[0].has_value());
  // The replay may give the time that remains, so anything up to the original 50 ms is right.
  EXPECT_LE(obs.timers[0]->count(), 50);

  loop.FdReady(fd, kFdWrite);  // not what it waits for
  loop.FdReady(fd, kFdRead | kFdWrite);
  // One entry proves two things: the write-only call was ignored, and the bits not watched for
  // were masked out of the second call.
  EXPECT_EQ(ready, std::vector<uint32_t>{kFdRead});

  // The test does not wait the 50 ms; the host's call is what runs the armed callback.
  loop.TimerFired();
  EXPECT_EQ(fired, 1);
  ASSERT_EQ(obs.timers.size(), 2u);
  EXPECT_EQ(obs.timers[1], std::chrono::milliseconds(5));
  loop.TimerFired();
  loop.TimerFired();  // nothing armed any more
  EXPECT_EQ(fired, 2);

  loop.Post([] {});
  EXPECT_EQ(obs.posted, 1);
  loop.Unwatch(fd);
  EXPECT_EQ(obs.watches.back(), std::make_pair(fd, 0u));
  loop.SetTimer(1s, [] {});
  loop.CancelTimer();
  EXPECT_FALSE(obs.timers.back().has_value());
}

TEST_F(MessageLoopTest, DoEventsPumpsTheHostAndDeliversTheQueue) {
  testing::RecordingSite site;
  std::string order;
  site.duringPump = [&] { order += 'P'; };
  loop.Post([&] { order += 'T'; });
  DoEvents(&site);
  EXPECT_EQ(site.pumps, 1);
  // The host is pumped before the queue is delivered, hence P before T.
  EXPECT_EQ(order, "PT");

  // Without a toolkit observer the yield also serves ready descriptors.
  Pipe p;
  loop.Watch(p.readEnd(), kFdRead, [&](int, uint32_t) { order += p.Take(); });
  p.Send('d');
  DoEvents(nullptr);
  EXPECT_EQ(order, "PTd");
  loop.Unwatch(p.readEnd());
}

TEST_F(MessageLoopTest, DoEventsWithAnObserverLeavesDescriptorsToTheHost) {
  RecordingObserver obs;
  loop.SetObserver(&obs);
  Pipe p;
  int calls = 0;
  loop.Watch(p.readEnd(), kFdRead, [&](int, uint32_t) { ++calls; });
  p.Send('z');
  bool ran = false;
  loop.Post([&] { ran = true; });
  DoEvents(nullptr);
  EXPECT_TRUE(ran);
  EXPECT_EQ(calls, 0);  // the host's notifier calls FdReady, not the yield
  loop.FdReady(p.readEnd(), kFdRead);
  EXPECT_EQ(calls, 1);
  loop.Unwatch(p.readEnd());
}

}  // namespace
}  // namespace lienzo::rt
