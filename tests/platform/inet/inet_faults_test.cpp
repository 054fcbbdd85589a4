// What peers do wrong, one case each: the outcome (11 or 12 with its code),
// the states before it, and afterwards no descriptor left open, nothing busy,
// and a component that still works.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "lienzo/message_loop.h"
#include "platform/inet/inet_ctrl.h"
#include "tests/platform/inet/inet_test_util.h"
#include "tests/support/process_stats.h"
#include "tests/support/test_server.h"

namespace lienzo::inet::testing {
namespace {

using lienzo::testing::CountOpenFds;
using lienzo::testing::TestServer;

// A loopback port whose accept queue is full, so a new connection is never
// answered: the connect time-out is the only way out.
class Blackhole {
 public:
  // Nothing ever accepts on this listener. The filler connections occupy its queue, after which
  // Linux leaves further connection attempts unanswered instead of refusing them.
  Blackhole() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // A backlog of 0 still lets Linux queue a connection, which is why fillers are needed at all.
    listen(listener_, 0);
    socklen_t len = sizeof addr;
    // The bind asked for port 0, so the kernel chose one. Reading the address back gives the port
    // to report and also the target for the fillers below.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    for (int i = 0; i < 3; ++i) {
      // Non-blocking, because a filler that finds the queue full would otherwise hang the
      // constructor in connect. The results are ignored: a pending connect is expected.
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      fillers_.push_back(fd);
    }
    usleep(100 * 1000);  // let the queue fill
  }
  // The fillers have to stay open until here, since they are what keeps the queue full.
  ~Blackhole() {
    for (int fd : fillers_) close(fd);
    close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

// A port on which nothing listens.
int ClosedPort() {
  // Binding to port 0 makes the kernel pick a free port. As listen is never called and the socket
  // is closed again, a connection there is refused at once, unlike one to the Blackhole.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// The address is a function because the table is built before any server has a port. The body is
// one too, so that a null function (look for the status page instead) differs from a function
// returning an empty string, as in EmptyBody.
struct FaultCase {
  const char* name;
  const char* method;
  // The address, given the fault server (and the blackhole's port).
  std::function<std::string(const TestServer&, int blackholePort)> url;
  int16_t state;
  int32_t code;            // HTTP status for 12, the library's error for 11
  int16_t reachedAtLeast;  // the last progress state before the outcome
  // For 12: the body expected; empty means "not checked here".
  std::function<std::string()> body;
};

// GoogleTest finds this by its name and argument type and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

std::string Path(const TestServer& s, const char* path) {
  return s.Url(path);
}

// The time-outs behind these outcomes are the one second set in the test. A drip every 4 s exceeds
// it, while one every 0.5 s does not, although four bytes take longer than a second in total:
// silence is measured, not duration. Ten redirects are followed and the eleventh fails. An HTTP
// error status still counts as completed.
const FaultCase kCases[] = {
    {"ErrorPageIsACompletedResponse", "GET",
     [](const TestServer& s, int) { return Path(s, "/status/404"); }, state::kCompleted, 404,
     state::kResponseReceived, nullptr},
    {"ServerErrorIsACompletedResponse", "GET",
     [](const TestServer& s, int) { return Path(s, "/status/500"); }, state::kCompleted, 500,
     state::kResponseReceived, nullptr},
    {"ResetInMidBody", "GET",
     [](const TestServer& s, int) { return Path(s, "/reset?size=100000&after=1000"); },
     state::kFailed, CURLE_RECV_ERROR, state::kResponseReceived, nullptr},
    {"ContentLengthLongerThanBody", "GET",
     [](const TestServer& s, int) { return Path(s, "/short?size=10000&send=100"); }, state::kFailed,
     CURLE_PARTIAL_FILE, state::kResponseReceived, nullptr},
    {"DripSlowerThanTheProgressTimeOut", "GET",
     [](const TestServer& s, int) { return Path(s, "/drip?count=20&interval=4"); }, state::kFailed,
     CURLE_OPERATION_TIMEDOUT, state::kResponseReceived, nullptr},
    {"DripFasterThanTheProgressTimeOutCompletes", "GET",
     [](const TestServer& s, int) { return Path(s, "/drip?count=4&interval=0.5"); },
     state::kCompleted, 200, state::kResponseReceived, [] { return Pattern(0, 4); }},
    {"PostNeverAnswered", "POST", [](const TestServer& s, int) { return Path(s, "/hang"); },
     state::kFailed, CURLE_OPERATION_TIMEDOUT, state::kRequestSent, nullptr},
    {"RedirectChainIsFollowed", "GET",
     [](const TestServer& s, int) { return Path(s, "/redirect/10"); }, state::kCompleted, 200,
     state::kResponseReceived, [] { return std::string("redirect chain ended\n"); }},
    {"RedirectChainTooLong", "GET",
     [](const TestServer& s, int) { return Path(s, "/redirect/11"); }, state::kFailed,
     CURLE_TOO_MANY_REDIRECTS, state::kReceiving, nullptr},
    {"RedirectToAFileIsRefused", "GET",
     [](const TestServer& s, int) { return Path(s, "/redirect-to?url=file:///etc/passwd"); },
     state::kFailed, CURLE_UNSUPPORTED_PROTOCOL, state::kReceiving, nullptr},
    {"ChunkedBody", "GET",
     [](const TestServer& s, int) { return Path(s, "/chunked?size=100000&chunk=777"); },
     state::kCompleted, 200, state::kResponseReceived, [] { return Pattern(0, 100000); }},
    {"EmptyBody", "GET", [](const TestServer& s, int) { return Path(s, "/bytes?size=0"); },
     state::kCompleted, 200, state::kResponseReceived, [] { return std::string(); }},
    {"NothingListening", "GET",
     [](const TestServer&, int) {
       // Picked when the test runs, not when the table is built, and the probing socket is closed
       // before the request starts, so the descriptor count is unaffected.
       return "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
     },
     state::kFailed, CURLE_COULDNT_CONNECT, state::kConnecting, nullptr},
    {"ConnectTimeOut", "GET",
     [](const TestServer&, int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; },
     state::kFailed, CURLE_OPERATION_TIMEDOUT, state::kConnecting, nullptr},
};

class InetFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(InetFaultTest, EndsAsExpectedAndLeavesNothingBehind) {
  const FaultCase& c = GetParam();
  lienzo::testing::KeepLoopbackOffProxies();
  TestServer server = TestServer::Fault();
  Blackhole blackhole;
  auto& loop = rt::MessageLoop::Current();
  // Taken after the server and the Blackhole are set up, so their descriptors, four of them the
  // Blackhole's, belong to the baseline and are not reported as a leak.
  const int fdsBefore = CountOpenFds();
  {
    InetCtrl ctrl;
    StateLog log;
    log.Attach(ctrl);
    // One second each in place of the defaults of 30 and 60, set before the request so that they
    // apply to it and the time-out cases end quickly.
    PutProperty(ctrl, dispid::kConnectTimeout, rt::Variant(int32_t{1}));
    PutProperty(ctrl, dispid::kProgressTimeout, rt::Variant(int32_t{1}));

    const std::string url = c.url(server, blackhole.port());
    if (std::string(c.method) == "POST") {
      ExecutePost(ctrl, url, "a body nobody reads", "Content-Type: text/plain");
    } else {
      ExecuteGet(ctrl, url);
    }
    ASSERT_TRUE(PumpUntilEnded(log));

    // 1, 2, ... up to where it got, without gaps, then the outcome.
    ASSERT_GE(log.states.size(), 2u);
    // Leaves out the last entry, which is the outcome. For a completed request, indexes 0 to 7
    // hold 1 to 8 and index 8 holds 12.
    for (size_t i = 0; i + 1 < log.states.size(); ++i) {
      EXPECT_EQ(log.states[i], static_cast<int16_t>(i + 1)) << "at " << i;
    }
    EXPECT_GE(log.states[log.states.size() - 2], c.reachedAtLeast);
    EXPECT_EQ(log.Last(), c.state);
    EXPECT_EQ(ctrl.ResponseCode(), c.code) << ctrl.ResponseInfo();
    EXPECT_FALSE(ctrl.ResponseInfo().empty());
    EXPECT_FALSE(ctrl.StillExecuting());
    EXPECT_FALSE(loop.Busy());
    if (c.state == state::kFailed) {
      EXPECT_TRUE(Chunk(ctrl).isEmpty()) << "a failed transfer offers no body";
    } else if (c.body) {
      EXPECT_EQ(ReadBody(ctrl), c.body());
    } else {
      // With no expected body given, the status page is searched for its heading, for example
      // <h1>404, which shows that the body of an error response can be read too.
      EXPECT_NE(ReadBody(ctrl).find("<h1>" + std::to_string(c.code)), std::string::npos);
    }

    // Still usable.
    ExecuteGet(ctrl, server.Url("/bytes?size=10"));
    log.states.clear();
    ASSERT_TRUE(PumpUntilEnded(log));
    EXPECT_EQ(log.Last(), state::kCompleted);
    EXPECT_EQ(ReadBody(ctrl), Pattern(0, 10));
  }
  // Checked after the scope has destroyed the control, since connections it may keep open for
  // reuse are not leaks before that.
  EXPECT_FALSE(loop.HasWatches());
  EXPECT_EQ(CountOpenFds(), fdsBefore) << "a descriptor leaked";
}

// The case name becomes the end of the test name, as in
// Peers/InetFaultTest.EndsAsExpectedAndLeavesNothingBehind/EmptyBody, so names in the table must
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Peers, InetFaultTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace lienzo::inet::testing
