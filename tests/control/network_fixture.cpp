/*
 * Drives the run time's message loop by hand until a condition holds or time runs out, and checks
 * that each test closes the descriptors it opened. Transfers advance while a test pumps.
 */
#include "tests/control/network_fixture.h"

#include <sys/stat.h>

#include "lienzo/message_loop.h"
#include "tests/support/process_stats.h"

namespace lienzo::testing {

std::string PatternBody(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(FaultPatternByte(i));
  return s;
}

void NetworkTest::SetUp() {
  // Counted before the base set-up, so the control's own descriptors fall inside the comparison in
  // TearDown.
  fdsAtStart_ = CountOpenFds();
  ControlTest::SetUp();
}

void NetworkTest::TearDown() {
  EXPECT_FALSE(vv().uploading());
  ControlTest::TearDown();
  // The control and its transfer component are gone: every descriptor they
  // opened (sockets, files, spools) must be closed again.
  EXPECT_EQ(CountOpenFds(), fdsAtStart_) << "a file descriptor leaked";
}

bool NetworkTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    rt::MessageLoop::Current().PollOnce(std::chrono::milliseconds(20));
  }
  return true;
}

bool NetworkTest::PumpUntilIdle(std::chrono::milliseconds timeout) {
  return PumpUntil(
      [&] { return !vv().inetCtrl().StillExecuting() && !rt::MessageLoop::Current().HasQueued(); },
      timeout);
}

bool NetworkTest::DownloadExists() const {
  struct stat st {};
  // lstat does not follow links, so a symlink at the path counts as present even when its target
  // is gone.
  return lstat(DownloadFile().c_str(), &st) == 0;
}

std::string NetworkTest::ServePicture(const std::string& name, int32_t w, int32_t h) {
  const std::string path = web_.File(name);
  WriteBmp(path, w, h, [w](int32_t x, int32_t) {
    // Integer halving: width 5 gives columns 0-1 red and 2-4 blue.
    return x < w / 2 ? gdi::RGB(250, 10, 10) : gdi::RGB(10, 10, 250);
  });
  return ReadFileBytes(path);
}

}  // namespace lienzo::testing
