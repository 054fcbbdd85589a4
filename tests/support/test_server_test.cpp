// The helpers that other network tests stand on: a server that comes up,
// answers, and is gone (with no descriptor left behind) when its object is.
#include <signal.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "tests/support/process_stats.h"
#include "tests/support/sha256.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace lienzo::testing {
namespace {

// Signal 0 delivers nothing and only checks that the pid exists. A zombie still exists, so a false
// result also shows that the process was reaped. An error other than ESRCH, such as a lack of
// permission, counts as alive.
bool Alive(pid_t pid) {
  return kill(pid, 0) == 0 || errno != ESRCH;
}

TEST(TestServer, EachKindComesUpListensAndIsKilled) {
  TempDir dir;
  WriteFileBytes(dir.File("a.txt"), "hello");
  struct Case {
    const char* name;
    TestServer (*start)(const std::string& dir);
  } cases[] = {
      {"fault", [](const std::string&) { return TestServer::Fault(); }},
      {"static", [](const std::string& d) { return TestServer::StaticFiles(d); }},
      {"php", [](const std::string&) { return TestServer::PhpUpload(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the server starts and compared after the inner block has destroyed it, so a log
    // descriptor left open would show up as a difference.
    const int fdsBefore = CountOpenFds();
    pid_t pid = -1;
    {
      TestServer server = c.start(dir.path());
      pid = server.pid();
      EXPECT_GT(server.port(), 0);
      EXPECT_NE(server.port(), 8000);  // an ephemeral port, not a fixed default
      EXPECT_TRUE(Alive(pid));
      EXPECT_EQ(server.Url("/x"), "http://127.0.0.1:" + std::to_string(server.port()) + "/x");
    }
    EXPECT_FALSE(Alive(pid)) << "server process survived its object";
    EXPECT_EQ(CountOpenFds(), fdsBefore);
  }
}

// The move constructor resets the source's pid to -1, so the destructor of `a` signals nothing and
// `b` alone ends the process.
TEST(TestServer, MovedServerIsKilledOnceByItsNewOwner) {
  TestServer a = TestServer::Fault();
  const pid_t pid = a.pid();
  TestServer b = std::move(a);
  EXPECT_EQ(a.pid(), -1);
  EXPECT_TRUE(Alive(pid));
  b.Stop();
  EXPECT_FALSE(Alive(pid));
  b.Stop();  // harmless
}

TEST(TestServer, CommandThatNeverPrintsAPortFailsWithItsOutput) {
  try {
    // The text contains "port ", but no digits follow it, so no port is found. The shell then
    // exits, and Start takes its early-exit branch instead of waiting for the timeout.
    TestServer::Start({"sh", "-c", "echo no port here; exit 3"});
    FAIL() << "expected a failure";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no port here"), std::string::npos) << e.what();
  }
}

TEST(TestServer, LoopbackIsKeptOffProxies) {
  setenv("no_proxy", "example.org", 1);
  unsetenv("NO_PROXY");
  KeepLoopbackOffProxies();
  EXPECT_STREQ(std::getenv("no_proxy"), "example.org,127.0.0.1,localhost");
  EXPECT_STREQ(std::getenv("NO_PROXY"), "127.0.0.1,localhost");
  // A second call must find both hosts already listed and add nothing.
  KeepLoopbackOffProxies();
  EXPECT_STREQ(std::getenv("no_proxy"), "example.org,127.0.0.1,localhost");
}

TEST(Sha256, KnownDigestsAcrossBlockBoundaries) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes fit in one 64-byte block, but the padding byte and the 8-byte length do not (56
  // + 1 + 8 = 65), so a second block is needed.
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // Fed in uneven pieces, a million 'a's give the published digest.
  Sha256 h;
  // 997 is odd, so successive pieces start at shifting positions within the 64-byte blocks. The
  // million bytes make 1003 full pieces and a last one of 9 bytes.
  const std::string piece(997, 'a');
  size_t left = 1000000;
  while (left > 0) {
    const size_t n = std::min(left, piece.size());
    h.Update(piece.data(), n);
    left -= n;
  }
  EXPECT_EQ(h.HexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace lienzo::testing
