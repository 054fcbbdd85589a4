// How far a request has got, as InetCtrl reports it through OnProgress: per
// direction, figures that never go back, the last one the whole body with
// its announced length (0 when none was announced), all of it delivered from
// the loop before the request's 11 or 12 and nothing after.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lienzo/site.h"
#include "platform/inet/inet_ctrl.h"
#include "tests/platform/inet/inet_test_util.h"
#include "tests/support/test_server.h"

namespace lienzo::inet::testing {
namespace {

using lienzo::testing::TestServer;

struct Seen {
  rt::TransferProgress progress;
  bool afterEnd = false;  // delivered after the 11 or 12
};

struct ProgressCase {
  const char* name;
  const char* path;   // on the fault server
  size_t upload;      // bytes of a POST body; 0: a GET
  int64_t body;       // bytes of the response
  int64_t announced;  // the response's Content-Length as reported; 0: none
};

class InetProgressTest : public ::testing::TestWithParam<ProgressCase> {
 protected:
  void SetUp() override { lienzo::testing::KeepLoopbackOffProxies(); }
  TestServer server_ = TestServer::Fault();
};

TEST_P(InetProgressTest, ReportsEachDirectionUpToItsWholeBodyBeforeTheEnd) {
  const ProgressCase& c = GetParam();
  InetCtrl ctrl;
  StateLog log;
  std::vector<Seen> seen;
  ctrl.OnStateChanged([&](int16_t s) { log.states.push_back(s); });
  ctrl.OnProgress([&](const rt::TransferProgress& p) { seen.push_back({p, log.Ended()}); });
  // The progress handler runs from the loop, never inside Execute.
  if (c.upload > 0) {
    ctrl.Execute(server_.Url(c.path), "POST", std::string(c.upload, 'u'));
  } else {
    ctrl.Execute(server_.Url(c.path), "GET");
  }
  EXPECT_TRUE(seen.empty());
  ASSERT_TRUE(PumpUntilEnded(log));
  ASSERT_EQ(log.Last(), state::kCompleted) << ctrl.ResponseInfo();
  for (int i = 0; i < 5; ++i) PumpOnce();

  std::vector<rt::TransferProgress> up, down;
  for (const Seen& s : seen) {
    EXPECT_FALSE(s.afterEnd) << "a report after the request's end";
    (s.progress.direction == rt::TransferDirection::Upload ? up : down).push_back(s.progress);
  }
  for (const auto* list : {&up, &down}) {
    for (size_t i = 1; i < list->size(); ++i) {
      EXPECT_GE((*list)[i].bytes, (*list)[i - 1].bytes) << "the figures never go back";
    }
  }
  if (c.upload > 0) {
    ASSERT_FALSE(up.empty());
    EXPECT_EQ(up.back().bytes, static_cast<int64_t>(c.upload));
    EXPECT_EQ(up.back().total, static_cast<int64_t>(c.upload));
  } else {
    EXPECT_TRUE(up.empty()) << "a GET sends no body";
  }
  if (c.body > 0) {
    ASSERT_FALSE(down.empty());
    EXPECT_EQ(down.back().bytes, c.body);
    EXPECT_EQ(down.back().total, c.announced);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, InetProgressTest,
    ::testing::Values(ProgressCase{"AnnouncedBody", "/bytes?size=300000", 0, 300000, 300000},
                      ProgressCase{"UnannouncedBody", "/chunked?size=200000&chunk=4096", 0, 200000,
                                   0},
                      ProgressCase{"UploadThenItsReply", "/echo", 150000, -1, 0}),
    [](const ::testing::TestParamInfo<ProgressCase>& p) { return std::string(p.param.name); });

TEST(InetProgress, ACancelledRequestReportsNothingMore) {
  lienzo::testing::KeepLoopbackOffProxies();
  TestServer server = TestServer::Fault();
  InetCtrl ctrl;
  int reports = 0;
  bool cancelled = false;
  int afterCancel = 0;
  ctrl.OnProgress([&](const rt::TransferProgress&) {
    ++reports;
    if (cancelled) ++afterCancel;
  });
  ctrl.Execute(server.Url("/drip?count=40&interval=0.05"), "GET");
  ASSERT_TRUE(PumpUntil([&] { return reports > 0; }));
  ctrl.Cancel();
  cancelled = true;
  for (int i = 0; i < 20; ++i) PumpOnce();
  EXPECT_EQ(afterCancel, 0);
}

}  // namespace
}  // namespace lienzo::inet::testing
