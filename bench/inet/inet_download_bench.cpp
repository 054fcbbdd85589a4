// How a download through InetCtrl compares with curl writing the same body to
// a file: wall time, CPU time and peak memory of each, one run per
// repetition against one loopback file server.
//
//   bench_inet [--size-mib N] [--repeat N]
//
// InetCtrl runs in this process, read as the control reads it: GetChunk(1024,
// byte array) until Empty, each chunk written to the file through a 64 KiB
// user-space buffer, one yield to the loop per chunk. curl runs as a child
// process (`curl -s -o`), measured by wait4.
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/child_process.h"
#include "lienzo/message_loop.h"
#include "platform/inet/inet_ctrl.h"
#include "tests/support/process_stats.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace {

using lienzo::bench::ChildFigures;
using lienzo::bench::Clock;
using lienzo::bench::CpuOf;
using lienzo::bench::RunChild;
using lienzo::bench::SameFiles;
using lienzo::testing::TempDir;
using lienzo::testing::TestServer;

struct Figures {
  double wallS = 0;
  double cpuS = 0;
  long peakKiB = 0;  // peak resident size of the measured process
  long growthKiB = -1;
  double readOutS = -1;  // of wallS: reading the completed body out to the file
  bool ok = false;
};

Figures RunCurl(const std::string& url, const std::string& out) {
  const ChildFigures child = RunChild({"curl", "-s", "--noproxy", "*", "-o", out, url});
  Figures f;
  f.wallS = child.wallS;
  f.cpuS = child.cpuS;
  f.peakKiB = child.peakKiB;
  f.ok = child.ok;
  return f;
}

Figures RunInetCtrl(const std::string& url, const std::string& out) {
  using namespace lienzo;
  Figures f;
  auto& loop = rt::MessageLoop::Current();
  inet::InetCtrl ctrl;
  bool ended = false;
  bool completed = false;
  ctrl.OnStateChanged([&](int16_t s) {
    if (s == inet::state::kCompleted || s == inet::state::kFailed) {
      ended = true;
      completed = s == inet::state::kCompleted;
    }
  });

  lienzo::testing::ResetPeakRss();
  const long rssBefore = static_cast<long>(lienzo::testing::CurrentRssKiB());
  rusage r0{};
  getrusage(RUSAGE_SELF, &r0);
  const auto start = Clock::now();

  std::vector<rt::Variant> put{rt::Variant(int32_t{0})};
  ctrl.Invoke(inet::dispid::kAccessType, rt::InvokeKind::PropertyPut, put);
  std::vector<rt::Variant> setUrl{rt::Variant(url)};
  ctrl.Invoke(inet::dispid::kURL, rt::InvokeKind::PropertyPut, setUrl);
  std::vector<rt::Variant> get{rt::Variant(rt::Missing{}), rt::Variant("GET")};
  ctrl.Invoke(inet::dispid::kExecute, rt::InvokeKind::Method, get);
  while (!ended) loop.PollOnce(std::chrono::milliseconds(100));

  const auto received = Clock::now();
  FILE* file = std::fopen(out.c_str(), "wb");
  if (!file || !completed) {
    if (file) std::fclose(file);
    return f;
  }
  std::vector<char> buffer(size_t{64} << 10);
  std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
  for (;;) {
    std::vector<rt::Variant> args{rt::Variant(int16_t{1024}), rt::Variant(int32_t{1})};
    rt::Variant chunk = ctrl.Invoke(inet::dispid::kGetChunk, rt::InvokeKind::Method, args);
    loop.PollOnce(std::chrono::milliseconds(0));  // the control's yield per chunk
    if (chunk.isEmpty()) break;
    const rt::ByteArray& bytes = chunk.bytes();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
  }
  f.ok = std::fclose(file) == 0;

  const auto end = Clock::now();
  f.wallS = std::chrono::duration<double>(end - start).count();
  f.readOutS = std::chrono::duration<double>(end - received).count();
  rusage r1{};
  getrusage(RUSAGE_SELF, &r1);
  f.cpuS = CpuOf(r1) - CpuOf(r0);
  f.peakKiB = static_cast<long>(lienzo::testing::PeakRssKiB());
  f.growthKiB = f.peakKiB - rssBefore;
  return f;
}

void Print(const char* name, const Figures& f) {
  if (!f.ok) {
    std::printf("%-28s failed\n", name);
    return;
  }
  std::printf("%-28s wall %7.3f s   cpu %7.3f s   peak %7.1f MiB", name, f.wallS, f.cpuS,
              f.peakKiB / 1024.0);
  if (f.growthKiB >= 0) std::printf("   (growth %.1f MiB)", f.growthKiB / 1024.0);
  if (f.readOutS >= 0) std::printf("   read-out %.3f s", f.readOutS);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  long sizeMiB = 100;
  int repeat = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--size-mib") == 0) sizeMiB = std::atol(argv[++i]);
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::atoi(argv[++i]);
  }
  lienzo::testing::KeepLoopbackOffProxies();
  TempDir dir;
  {
    // The served file: bytes that do not compress or repeat in short runs.
    FILE* f = std::fopen(dir.File("body.bin").c_str(), "wb");
    std::vector<unsigned char> block(1 << 20);
    uint32_t x = 12345;
    for (long m = 0; m < sizeMiB; ++m) {
      for (auto& b : block) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
      }
      std::fwrite(block.data(), 1, block.size(), f);
    }
    std::fclose(f);
  }
  TestServer server = TestServer::StaticFiles(dir.path());
  const std::string url = server.Url("/body.bin");
  std::printf("download of %ld MiB from %s, %d runs each\n", sizeMiB, url.c_str(), repeat);

  bool allSame = true;
  for (int r = 0; r < repeat; ++r) {
    // Fresh files: truncating the last run's output would be measured too.
    unlink(dir.File("curl.out").c_str());
    unlink(dir.File("inet.out").c_str());
    const Figures curl = RunCurl(url, dir.File("curl.out"));
    const Figures ours = RunInetCtrl(url, dir.File("inet.out"));
    Print("curl -o", curl);
    Print("InetCtrl + GetChunk(1024)", ours);
    if (curl.ok && ours.ok) {
      std::printf("%-28s %.2fx curl's wall time\n", "", ours.wallS / curl.wallS);
      if (!SameFiles(dir.File("curl.out"), dir.File("inet.out"))) allSame = false;
    }
  }
  if (!allSame) {
    std::printf("the two downloads differ\n");
    return 1;
  }
  return 0;
}
