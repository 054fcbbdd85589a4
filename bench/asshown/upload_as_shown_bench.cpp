// uploadAsShown of a 24 MP JPEG after a quarter turn, beside what a user
// would run by hand for the same result: `jpegtran -rotate 90 -copy all` into
// a file, then `curl -F file1=@` of that file, against the same loopback
// server in the same run.
//
//   bench_upload_as_shown --upload URL --work DIR [--repeat N]
//
// Our side: "path" and "uploadURL" delivered, "rotate 90" (not measured), then
// Call("uploadAsShown") measured from the call to its return: reading the
// file, the lossless turn, the temporary file, the request and its wait.
// Theirs: both child processes, one after the other, wall time from the first
// fork to the second exit, CPU from wait4. The fastest of N runs stands for
// each side. Both results are checked: ours by the server's byte count, and
// jpegtran's file against what we sent (the same turn of the same file).
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/bench_control.h"
#include "bench/common/child_process.h"
#include "bench/imaging/synthetic_photo.h"
#include "lienzo/lienzo.h"

namespace {

using namespace lienzo;
using namespace lienzo::bench;

// One child process to its end; adds its wall and CPU time to `f`.
bool Run(const std::vector<std::string>& args, Figures& f) {
  const ChildFigures child = RunChild(args);
  f.wallS += child.wallS;
  f.cpuS += child.cpuS;
  if (!child.ok) f.detail = child.detail;
  return child.ok;
}

Figures ByHand(const std::string& photo, const std::string& turned, const std::string& url,
               const std::string& reply) {
  Figures f;
  ::unlink(turned.c_str());
  f.ok = Run({"jpegtran", "-rotate", "90", "-copy", "all", "-outfile", turned, photo}, f) &&
         Run({"curl", "-s", "--noproxy", "*", "-o", reply, "-F", "file1=@" + turned, url}, f);
  return f;
}

Figures Ours(const std::string& photo, const std::string& url, const std::string& folder,
             off_t expectedBytes) {
  Figures f;
  BenchSite site;
  Control control = CreateBenchControl(site, folder);
  DeliverPathAndUploadUrl(control, photo, url);
  if (!control.Call("rotate", {rt::Variant("90")}).ok()) {
    f.detail = "rotate failed";
    return f;
  }
  const std::string reply = folder + "/temporal.jpg";
  ::unlink(reply.c_str());

  rusage r0{}, r1{};
  getrusage(RUSAGE_SELF, &r0);
  const auto start = Clock::now();
  const rt::InvokeResult r = control.Call("uploadAsShown");
  f.wallS = std::chrono::duration<double>(Clock::now() - start).count();
  getrusage(RUSAGE_SELF, &r1);
  f.cpuS = CpuOf(r1) - CpuOf(r0);
  if (!r.ok()) {
    f.detail = "uploadAsShown failed: " + std::to_string(r.number) + " " + r.description;
    return f;
  }
  // The body is the multipart frame around a file as large as jpegtran's.
  const std::string text = ReadText(reply);
  const size_t at = text.find("received ");
  const long long received = at == std::string::npos ? -1 : std::atoll(text.c_str() + at + 9);
  f.ok = received > expectedBytes && received < expectedBytes + 4096;
  f.detail = "server: \"" + text + "\"";
  return f;
}

const Figures& Best(const std::vector<Figures>& runs) {
  return *std::min_element(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) {
    if (a.ok != b.ok) return a.ok;
    return a.wallS < b.wallS;
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::string url, work;
  int repeat = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--upload") == 0) url = argv[i + 1];
    if (std::strcmp(argv[i], "--work") == 0) work = argv[i + 1];
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
  }
  if (url.empty() || work.empty()) {
    std::fprintf(stderr,
                 "usage: bench_upload_as_shown --upload URL --work DIR [--repeat N]\n"
                 "  (bench/asshown/run.sh starts the server and passes these)\n");
    return 2;
  }
  const std::string photo = work + "/photo.jpg";
  const std::string turned = work + "/turned-by-jpegtran.jpg";
  const std::string curlReply = work + "/curl.out";
  const std::string folder = work + "/control";
  ::mkdir(folder.c_str(), 0755);
  bench::WriteSyntheticPhoto(photo);  // 6000 x 4000, 4:2:0, quality 90

  std::vector<Figures> theirs, ours;
  for (int r = 0; r < repeat; ++r) {
    theirs.push_back(ByHand(photo, turned, url, curlReply));
    ours.push_back(Ours(photo, url, folder, FileSize(turned)));
  }
  const Figures& t = Best(theirs);
  const Figures& o = Best(ours);
  std::printf(
      "24 MP JPEG (%.1f MiB) turned a quarter and uploaded, %d run(s) each, fastest shown\n",
      static_cast<double>(FileSize(photo)) / (1 << 20), repeat);
  std::printf("  %-40s %8s %8s\n", "", "wall s", "cpu s");
  std::printf("  %-40s %8.3f %8.3f %s\n", "jpegtran -rotate 90, then curl -F", t.wallS, t.cpuS,
              t.ok ? "" : t.detail.c_str());
  std::printf("  %-40s %8.3f %8.3f %s\n", "control rotate 90, then uploadAsShown", o.wallS, o.cpuS,
              o.detail.c_str());
  if (t.ok && o.ok) {
    const double ratio = o.wallS / t.wallS;
    std::printf("target uploadAsShown wall <= 1.2x jpegtran + curl: %.2fx %s\n", ratio,
                ratio <= 1.2 ? "met" : "MISSED");
  }
  ::unlink(turned.c_str());
  ::unlink(curlReply.c_str());
  return t.ok && o.ok ? 0 : 1;
}
