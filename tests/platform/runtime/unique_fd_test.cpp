#include "platform/core/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace lienzo::rt {
namespace {

volatile sig_atomic_t ticks = 0;

void CountTick(int) {
  ticks = ticks + 1;
}

// SIGALRM every millisecond, without SA_RESTART, so that a read or a write
// that blocks is cut short: with EINTR before it moved anything, with a short
// count after. The old handler and timer come back when it goes.
class Ticker {
 public:
  Ticker() {
    ticks = 0;
    struct sigaction sa {};
    sa.sa_handler = CountTick;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ::sigaction(SIGALRM, &sa, &old_);
    const itimerval every{{0, 1000}, {0, 1000}};
    ::setitimer(ITIMER_REAL, &every, nullptr);
  }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  ~Ticker() {
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &old_, nullptr);
  }

 private:
  struct sigaction old_ {};
};

// A write into a pipe nobody reads fails with EPIPE instead of ending the test.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() { old_ = ::signal(SIGPIPE, SIG_IGN); }
  IgnoreSigpipe(const IgnoreSigpipe&) = delete;
  IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;
  ~IgnoreSigpipe() { ::signal(SIGPIPE, old_); }

 private:
  sighandler_t old_;
};

uint8_t PatternByte(size_t i) {
  return static_cast<uint8_t>(i * 7 + i / 251);
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = PatternByte(i);
  return bytes;
}

void Pause(int micros) {
  if (micros > 0) ::usleep(static_cast<useconds_t>(micros));
}

enum class Peer {
  Writes,     // a child process writes `peerBytes` in pieces, then closes
  Reads,      // a child process reads in pieces and checks what came
  Gone,       // the other end is closed before the call
  NoneReady,  // the other end stays open and silent; the descriptor is non-blocking
  BadFd,      // the descriptor is not open at all
};

struct PipeCase {
  const char* name;
  bool write;    // WriteFully, else ReadFully
  size_t count;  // bytes asked for
  Peer peer;
  size_t peerBytes;  // what the writing child sends
  size_t piece;      // the child's piece
  int pauseMicros;   // before each of its pieces
  bool signals;      // interrupt the call every millisecond
  size_t moved;      // expected count
  int error;         // expected errno
};

// A child process that writes (or reads and checks) and then exits; its exit
// status says whether what it read was what was sent.
pid_t StartChild(const PipeCase& c, int readEnd, int writeEnd) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (c.peer == Peer::Writes) {
    ::close(readEnd);
    const std::vector<uint8_t> bytes = Pattern(c.peerBytes);
    for (size_t at = 0; at < bytes.size(); at += c.piece) {
      Pause(c.pauseMicros);
      const size_t n = std::min(c.piece, bytes.size() - at);
      if (::write(writeEnd, bytes.data() + at, n) != static_cast<ssize_t>(n)) ::_exit(2);
    }
    ::_exit(0);
  }
  ::close(writeEnd);
  std::vector<uint8_t> piece(c.piece);
  size_t at = 0;
  for (;;) {
    Pause(c.pauseMicros);
    const ssize_t n = ::read(readEnd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i)
      if (piece[static_cast<size_t>(i)] != PatternByte(at + static_cast<size_t>(i))) ::_exit(3);
    at += static_cast<size_t>(n);
  }
  ::_exit(at == c.count ? 0 : 4);
}

class ReadWriteFully : public ::testing::TestWithParam<PipeCase> {};

TEST_P(ReadWriteFully, MovesTheWholeCountOrSaysWhyNot) {
  const PipeCase& c = GetParam();
  const IgnoreSigpipe noSigpipe;
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
  // A small pipe, so that a large write has to wait for the reader.
  ::fcntl(writeEnd.get(), F_SETPIPE_SZ, 4096);

  pid_t child = -1;
  if (c.peer == Peer::Writes || c.peer == Peer::Reads) {
    child = StartChild(c, readEnd.get(), writeEnd.get());
    ASSERT_GE(child, 0);
    (c.write ? readEnd : writeEnd).reset();  // the child's end
  } else if (c.peer == Peer::Gone) {
    (c.write ? readEnd : writeEnd).reset();
  } else if (c.peer == Peer::NoneReady) {
    const int fd = (c.write ? writeEnd : readEnd).get();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  const int fd = c.peer == Peer::BadFd ? -1 : (c.write ? writeEnd : readEnd).get();

  IoResult result;
  std::vector<uint8_t> got(c.count, 0xEE);
  {
    std::optional<Ticker> ticker;
    if (c.signals) ticker.emplace();
    if (c.write) {
      // A full non-blocking pipe: fill it first, so that the call finds no room.
      if (c.peer == Peer::NoneReady) {
        const std::vector<uint8_t> filler(65536);
        while (::write(fd, filler.data(), filler.size()) > 0) {
        }
      }
      result = WriteFully(fd, Pattern(c.count));
    } else {
      result = ReadFully(fd, got);
    }
    if (c.signals) {
      EXPECT_GT(ticks, 0) << "no signal came while the call waited";
    }
  }
  EXPECT_EQ(result.count, c.moved);
  EXPECT_EQ(result.error, c.error) << std::strerror(result.error);
  EXPECT_EQ(result.ok(), c.error == 0);
  if (!c.write) {
    const std::vector<uint8_t> expected = Pattern(c.moved);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
    // Nothing past what was read is touched.
    EXPECT_TRUE(std::all_of(got.begin() + static_cast<ptrdiff_t>(c.moved), got.end(),
                            [](uint8_t b) { return b == 0xEE; }));
  }
  if (child > 0) {
    // Let the child finish whatever the call did: a reading child sees the
    // end, what a writing child still sends is drained.
    if (c.write) {
      writeEnd.reset();
    } else {
      uint8_t rest[4096];
      for (ssize_t n = 1; n > 0 || (n < 0 && errno == EINTR);)
        n = ::read(readEnd.get(), rest, sizeof rest);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
}

constexpr size_t kKiB = 1024;

const PipeCase kPipeCases[] = {
    // Reads come back short while the writer is slow; all of them are joined.
    {"ReadFromASlowWriter", false, 40 * kKiB, Peer::Writes, 40 * kKiB, 1000, 200, false, 40 * kKiB,
     0},
    // Signals land while the read waits for the first byte and between pieces.
    {"ReadInterruptedBySignals", false, 40 * kKiB, Peer::Writes, 40 * kKiB, 4000, 5000, true,
     40 * kKiB, 0},
    // The writer stops early: what came is counted, and it is no error.
    {"ReadEndsBeforeTheCount", false, 5000, Peer::Writes, 1000, 300, 100, false, 1000, 0},
    {"ReadOfNothing", false, 0, Peer::Writes, 10, 10, 0, false, 0, 0},
    // A non-blocking descriptor with nothing to read: the errno, no spinning.
    {"ReadWouldBlock", false, 100, Peer::NoneReady, 0, 1, 0, false, 0, EAGAIN},
    {"ReadOfAClosedDescriptor", false, 100, Peer::BadFd, 0, 1, 0, false, 0, EBADF},
    // Writes into a small pipe that a slow reader empties.
    {"WriteToASlowReader", true, 256 * kKiB, Peer::Reads, 0, 512, 50, false, 256 * kKiB, 0},
    // Blocked writes cut short by signals: short counts and EINTR, all resumed.
    {"WriteInterruptedBySignals", true, 256 * kKiB, Peer::Reads, 0, 512, 100, true, 256 * kKiB, 0},
    {"WriteToAPipeNobodyReads", true, 100, Peer::Gone, 0, 1, 0, false, 0, EPIPE},
    {"WriteWouldBlock", true, 100, Peer::NoneReady, 0, 1, 0, false, 0, EAGAIN},
    {"WriteToAClosedDescriptor", true, 100, Peer::BadFd, 0, 1, 0, false, 0, EBADF},
};

INSTANTIATE_TEST_SUITE_P(Pipes, ReadWriteFully, ::testing::ValuesIn(kPipeCases),
                         [](const ::testing::TestParamInfo<PipeCase>& tested) {
                           return std::string(tested.param.name);
                         });

// At an offset (pread, pwrite): the descriptor's own position stays where it
// was, and a read past the end of the file is short.
TEST(ReadWriteFullyAt, LeavesThePositionAndStopsAtTheEnd) {
  char name[] = "/tmp/lienzo-fully-XXXXXX";
  UniqueFd fd(::mkstemp(name));
  ASSERT_TRUE(fd);
  ::unlink(name);
  const std::vector<uint8_t> bytes = Pattern(3000);
  IoResult put = WriteFully(fd.get(), bytes, 100);
  EXPECT_EQ(put.count, 3000u);
  EXPECT_TRUE(put.ok());
  EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0);

  std::vector<uint8_t> got(5000, 0xEE);
  const IoResult read = ReadFully(fd.get(), got, 1100);
  EXPECT_EQ(read.count, 2000u);
  EXPECT_TRUE(read.ok());
  EXPECT_TRUE(std::equal(bytes.begin() + 1000, bytes.end(), got.begin()));
  EXPECT_EQ(got[2000], 0xEE);
  // The hole before the offset reads as zeros, from the position, which moves.
  std::vector<uint8_t> head(100, 0xEE);
  EXPECT_EQ(ReadFully(fd.get(), head).count, 100u);
  EXPECT_TRUE(std::all_of(head.begin(), head.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 100);

  put = WriteFully(-1, bytes, 0);
  EXPECT_EQ(put.error, EBADF);
  EXPECT_EQ(ReadFully(-1, got, 0).error, EBADF);
}

bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesExactlyOnceWhateverHappensToIt) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const int a = ends[0], b = ends[1];
  {
    UniqueFd first(a);
    UniqueFd moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(first.get(), -1);
    EXPECT_EQ(moved.get(), a);
    UniqueFd assigned;
    assigned = std::move(moved);
    EXPECT_FALSE(moved);
    EXPECT_TRUE(IsOpen(a));
  }
  EXPECT_FALSE(IsOpen(a));  // closed once, by the last owner

  UniqueFd owner(b);
  const int kept = owner.release();
  EXPECT_FALSE(owner);
  EXPECT_TRUE(IsOpen(kept));
  owner.reset(kept);
  EXPECT_EQ(owner.Close(), 0);
  EXPECT_FALSE(owner);
  EXPECT_FALSE(IsOpen(kept));
  EXPECT_EQ(owner.Close(), 0);  // nothing left to close

  // A descriptor closed behind its owner's back: Close reports it.
  UniqueFd stale(kept);
  EXPECT_EQ(stale.Close(), EBADF);
  EXPECT_FALSE(stale);
}

}  // namespace
}  // namespace lienzo::rt
