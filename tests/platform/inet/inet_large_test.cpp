// A 1 GiB download must not make the process 1 GiB larger: the body goes to
// a temporary file once past the memory limit. What is measured is the peak
// resident size, a bound on memory, not on time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/inet/inet_ctrl.h"
#include "tests/platform/inet/inet_test_util.h"
#include "tests/support/process_stats.h"
#include "tests/support/test_server.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed blocks in a quarantine of 256 MiB before
// reusing them, and a million GetChunk results fill it: that would be the
// sanitizer's memory, not ours. A small quarantine still catches reuse
// after free in this test. (The sanitizer finds the hook only if it is
// visible; the project builds with hidden visibility.)
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "quarantine_size_mb=4";
}
#endif

namespace lienzo::inet::testing {
namespace {

using lienzo::testing::FaultPatternByte;
using lienzo::testing::TestServer;

constexpr uint64_t kSize = uint64_t{1} << 30;
constexpr int64_t kMaxGrowthKiB = 64 * 1024;

TEST(InetLargeBody, OneGibibyteDownloadStaysSmallInMemory) {
  lienzo::testing::KeepLoopbackOffProxies();
  TestServer server = TestServer::Fault();
  InetCtrl ctrl;
  StateLog log;
  log.Attach(ctrl);

  // Warm up first, so one-off allocations (the library, the engine) are not
  // counted as growth.
  ExecuteGet(ctrl, server.Url("/bytes?size=100000"));
  ASSERT_TRUE(PumpUntilEnded(log));
  ASSERT_EQ(ReadBody(ctrl).size(), 100000u);

  const bool reset = lienzo::testing::ResetPeakRss();
  const int64_t before = reset ? lienzo::testing::CurrentRssKiB() : lienzo::testing::PeakRssKiB();

  ExecuteGet(ctrl, server.Url("/bytes?size=" + std::to_string(kSize)));
  log.states.clear();
  ASSERT_TRUE(PumpUntil([&] { return log.Ended(); }, std::chrono::seconds(120)));
  ASSERT_EQ(log.Last(), state::kCompleted) << ctrl.ResponseInfo();

  // Read it all back; check the first and last MiB whole and a byte in every
  // 4 KiB between (smaller bodies are compared whole elsewhere).
  uint64_t offset = 0;
  bool same = true;
  for (;;) {
    rt::Variant v = Chunk(ctrl, 32767, 1);
    if (v.isEmpty()) break;
    const rt::ByteArray& bytes = v.bytes();
    const bool whole = offset < (1u << 20) || offset + bytes.size() > kSize - (1u << 20);
    const size_t step = whole ? 1 : 4096;
    for (size_t i = whole ? 0 : (4096 - offset % 4096) % 4096; i < bytes.size(); i += step) {
      if (bytes[i] != FaultPatternByte(offset + i)) {
        same = false;
        break;
      }
    }
    offset += bytes.size();
    if (!same) break;
  }
  EXPECT_TRUE(same) << "the body differs near offset " << offset;
  EXPECT_EQ(offset, kSize);

  const int64_t growth = lienzo::testing::PeakRssKiB() - before;
  RecordProperty("peak_rss_growth_kib", std::to_string(growth));
  std::printf("peak RSS growth for a 1 GiB body: %lld KiB\n", static_cast<long long>(growth));
  EXPECT_LT(growth, kMaxGrowthKiB);
}

}  // namespace
}  // namespace lienzo::inet::testing
