// The loader's decode pool: every body of a run runs once, at the same time
// as the others, and a process forked after the threads started (which has
// none of them) still gets every body run, on its own thread.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/runtime/picture/decode_pool.h"

namespace lienzo::rt::picture {
namespace {

// Runs `count` bodies that each wait (up to a bound) until all have started:
// true when every index ran exactly once and they were all running at once.
bool RunsTogether(int32_t count) {
  std::vector<std::atomic<int32_t>> runs(static_cast<size_t>(count));
  std::atomic<int32_t> started = 0;
  std::atomic<bool> together = true;
  RunTogether(count, [&](int32_t i) {
    ++runs[static_cast<size_t>(i)];
    ++started;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (started.load() < count && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    if (started.load() < count) together = false;
  });
  for (const auto& r : runs) {
    if (r.load() != 1) return false;
  }
  return together.load();
}

TEST(DecodePool, RunsEveryBodyOnceAtTheSameTime) {
  for (const int32_t count : {1, 2, 3, std::min(DecodeThreads(), 8)}) {
    if (count > DecodeThreads()) continue;
    EXPECT_TRUE(RunsTogether(count)) << count;
  }
}

TEST(DecodePool, AForkedProcessRunsTheBodiesItself) {
  if (DecodeThreads() < 2) GTEST_SKIP() << "one core: no pool threads";
  ASSERT_TRUE(RunsTogether(2));  // the threads are started
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<int32_t> ran = 0;
    RunTogether(2, [&](int32_t) { ++ran; });
    _exit(ran.load() == 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace lienzo::rt::picture
