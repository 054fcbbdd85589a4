// Transfers that would never end on their own: a peer that drips a byte now
// and then (the low-speed rule), a body past the largest one wanted (in its
// announced length or in the bytes as they come), and where a large body is
// kept while it arrives (a file without a name in the spool folder, which
// StoreBody names without copying it).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/inet/inet_ctrl.h"
#include "platform/inet/inet_testing.h"
#include "tests/platform/inet/inet_test_util.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace lienzo::inet::testing {
namespace {

namespace fs = std::filesystem;
using lienzo::testing::TempDir;
using lienzo::testing::TestServer;

constexpr auto kBound = std::chrono::seconds(20);

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

class InetLimitsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lienzo::testing::KeepLoopbackOffProxies(); }
  void SetUp() override { log_.Attach(ctrl_); }

  // Runs one GET to its end; the time it took.
  std::chrono::steady_clock::duration Get(const std::string& url) {
    const auto start = std::chrono::steady_clock::now();
    ExecuteGet(ctrl_, url);
    EXPECT_TRUE(PumpUntilEnded(log_));
    return std::chrono::steady_clock::now() - start;
  }

  TestServer server_ = TestServer::Fault();
  InetCtrl ctrl_;
  StateLog log_;
};

TEST_F(InetLimitsTest, LowSpeedPropertiesDefaultAndCheck) {
  EXPECT_EQ(GetProperty(ctrl_, dispid::kLowSpeedLimit), rt::Variant(int32_t{1024}));
  EXPECT_EQ(GetProperty(ctrl_, dispid::kLowSpeedTime), rt::Variant(int32_t{60}));
  EXPECT_EQ(GetProperty(ctrl_, dispid::kMaxBodySize), rt::Variant(int32_t{0}));
  EXPECT_EQ(ErrorOf([&] { PutProperty(ctrl_, dispid::kLowSpeedLimit, rt::Variant(int32_t{-1})); }),
            380);
  EXPECT_EQ(ErrorOf([&] { PutProperty(ctrl_, dispid::kLowSpeedTime, rt::Variant(int32_t{0})); }),
            380);
  EXPECT_EQ(ErrorOf([&] { PutProperty(ctrl_, dispid::kMaxBodySize, rt::Variant(int32_t{-5})); }),
            380);
}

TEST_F(InetLimitsTest, APeerThatDripsIsTimedOutByTheLowSpeedRule) {
  // A byte every 0.4 s keeps the no-progress time-out from ever firing.
  PutProperty(ctrl_, dispid::kLowSpeedTime, rt::Variant(int32_t{2}));
  const auto took = Get(server_.Url("/drip?count=1000&interval=0.4"));
  EXPECT_EQ(log_.Last(), state::kFailed);
  EXPECT_EQ(GetProperty(ctrl_, dispid::kResponseCode), rt::Variant(int32_t{28}));
  EXPECT_NE(GetProperty(ctrl_, dispid::kResponseInfo).toText().find("1024 bytes"),
            std::string::npos);
  EXPECT_LT(took, kBound);
  EXPECT_TRUE(Chunk(ctrl_).isEmpty());

  // With the rule off, the same slow peer is waited for to its end.
  log_.states.clear();
  PutProperty(ctrl_, dispid::kLowSpeedLimit, rt::Variant(int32_t{0}));
  Get(server_.Url("/drip?count=8&interval=0.4"));
  EXPECT_EQ(log_.Last(), state::kCompleted);
  EXPECT_EQ(ReadBody(ctrl_), Pattern(0, 8));
}

TEST_F(InetLimitsTest, ABodyPastTheBoundFailsAsSoonAsItIsSeen) {
  PutProperty(ctrl_, dispid::kMaxBodySize, rt::Variant(int32_t{1} << 20));
  const struct {
    const char* name;
    std::string path;
    int16_t state;
  } cases[] = {
      {"announced", "/bytes?size=1073741824", state::kFailed},
      {"unannounced", "/chunked?size=1073741824&chunk=65536", state::kFailed},
      {"exactly the bound", "/bytes?size=1048576", state::kCompleted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.states.clear();
    const auto took = Get(server_.Url(c.path));
    EXPECT_LT(took, kBound);
    EXPECT_EQ(log_.Last(), c.state);
    if (c.state == state::kFailed) {
      EXPECT_EQ(GetProperty(ctrl_, dispid::kResponseCode), rt::Variant(int32_t{63}));
      EXPECT_TRUE(Chunk(ctrl_).isEmpty());  // nothing of it is readable
    } else {
      EXPECT_EQ(ReadBody(ctrl_, 32767).size(), size_t{1} << 20);
    }
  }
}

TEST_F(InetLimitsTest, ALargeBodyIsKeptUnnamedInTheSpoolFolderAndNamedWithoutACopy) {
  TempDir spool, elsewhere;
  inet::testing::SetMemoryLimit(ctrl_, 64 << 10);
  PutProperty(ctrl_, dispid::kSpoolFolder, rt::Variant(spool.path()));
  const size_t size = 3 << 20;
  Get(server_.Url("/bytes?size=" + std::to_string(size)));
  ASSERT_EQ(log_.Last(), state::kCompleted);
  // Nothing with a name while the body waits to be read.
  EXPECT_TRUE(Entries(spool.path()).empty());

  // Another folder is no rename: the body stays readable.
  std::vector<rt::Variant> args{rt::Variant(elsewhere.File("temporal.jpg"))};
  EXPECT_EQ(ctrl_.Invoke(dispid::kStoreBody, rt::InvokeKind::Method, args), rt::Variant(false));
  const std::string target = spool.File("temporal.jpg");
  lienzo::testing::WriteFileBytes(target, "the earlier download");
  args = {rt::Variant(target)};
  EXPECT_EQ(ctrl_.Invoke(dispid::kStoreBody, rt::InvokeKind::Method, args), rt::Variant(true));
  EXPECT_EQ(lienzo::testing::ReadFileBytes(target), Pattern(0, size));
  EXPECT_EQ(Entries(spool.path()), std::vector<std::string>{"temporal.jpg"});
  EXPECT_TRUE(Chunk(ctrl_).isEmpty());  // consumed

  // A small body stays in memory: read it with GetChunk.
  log_.states.clear();
  Get(server_.Url("/bytes?size=100"));
  args = {rt::Variant(target)};
  EXPECT_EQ(ctrl_.Invoke(dispid::kStoreBody, rt::InvokeKind::Method, args), rt::Variant(false));
  EXPECT_EQ(ReadBody(ctrl_), Pattern(0, 100));
}

}  // namespace
}  // namespace lienzo::inet::testing
