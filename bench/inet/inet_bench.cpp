// The control's two transfers beside curl doing the same against the same
// loopback server: wall time, CPU time and peak memory of each, one run each
// per repetition.
//
//   bench_inet_control --base http://127.0.0.1:PORT --file FILE [--repeat N]
//                      [--only download|upload]
//
// The server (bench/inet/run.sh starts bench_server.py) serves FILE's folder
// and takes POSTs at /upload.
//  - Download: mostrarFoto of BASE/<name of FILE>, the message loop driven with
//    PollOnce until the download completion has stored the body as
//    "temporal.jpg" in the control's folder (a body past the transfer
//    component's memory limit was kept there as it arrived and is renamed
//    into place; a smaller one is read in 1024-byte chunks, one yield each). The body is no
//    picture, so the display that follows fails with 481 and is reported to the site: that is
//    expected and is checked. Beside it: `curl -s -o`.
//  - Upload: "path" (FILE) and "uploadURL" through LoadProperties, then
//    Call("upload"), which returns once the exchange has ended. Beside it:
//    `curl -s -F file1=@FILE`.
// Our figures are this process's (getrusage user + sys, VmHWM after the peak
// is reset to the current size just before the call, and the growth above the
// size just before it); curl's come from wait4. Each figure is printed as the
// median of the runs with the least and the most, and each ratio is taken run
// by run (curl and the control ran next to each other, under the same load on
// the machine) and summed up the same way.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/bench_control.h"
#include "bench/common/child_process.h"
#include "control/multipart_body.h"
#include "lienzo/lienzo.h"
#include "lienzo/message_loop.h"
#include "platform/runtime/picture/load_picture.h"
#include "tests/support/process_stats.h"

namespace {

using namespace lienzo;
using namespace lienzo::bench;

// curl as a child process; its figures are the child's own.
Figures RunCurl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"curl"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ChildFigures child = RunChild(argv);
  Figures f;
  f.ok = child.ok;
  f.wallS = child.wallS;
  f.cpuS = child.cpuS;
  f.peakMiB = static_cast<double>(child.peakKiB) / 1024.0;
  f.detail = child.detail;
  return f;
}

// Around one call of ours: CPU, wall time and the peak from a reset peak.
class Measure {
 public:
  Measure() {
    lienzo::testing::ResetPeakRss();
    rssBeforeKiB_ = lienzo::testing::CurrentRssKiB();
    getrusage(RUSAGE_SELF, &r0_);
    start_ = Clock::now();
  }
  void Finish(Figures& f) const {
    f.wallS = SinceS(start_);
    rusage r1{};
    getrusage(RUSAGE_SELF, &r1);
    f.cpuS = CpuOf(r1) - CpuOf(r0_);
    const auto peak = lienzo::testing::PeakRssKiB();
    f.peakMiB = static_cast<double>(peak) / 1024.0;
    f.growthMiB = static_cast<double>(peak - rssBeforeKiB_) / 1024.0;
  }

 private:
  int64_t rssBeforeKiB_ = 0;
  rusage r0_{};
  Clock::time_point start_;
};

std::string ReportedText(const BenchSite& site) {
  std::string text;
  for (const rt::Error& e : site.failures) {
    if (!text.empty()) text += "; ";
    text += std::to_string(e.number()) + " " + e.description();
  }
  return text;
}

Figures ControlDownload(const std::string& url, const std::string& folder,
                        const std::string& expected) {
  Figures f;
  const std::string stored = folder + "/temporal.jpg";
  ::unlink(stored.c_str());
  BenchSite site;
  Control control = CreateBenchControl(site, folder);
  rt::MessageLoop& loop = rt::MessageLoop::Current();

  double longestPollS = 0;
  const Measure measure;
  const rt::InvokeResult r = control.Call("mostrarFoto", {rt::Variant(url)});
  if (!r.ok()) {
    f.detail = "mostrarFoto failed: " + r.description;
    return f;
  }
  // The completion stores the whole body inside the one PollOnce that
  // delivers it (its yields nest inside), then tries to show it.
  const auto start = Clock::now();
  while (site.failures.empty() && (loop.Busy() || loop.HasQueued()) && SinceS(start) < 300) {
    const auto pollStart = Clock::now();
    loop.PollOnce(std::chrono::milliseconds(100));
    longestPollS = std::max(longestPollS, SinceS(pollStart));
  }
  measure.Finish(f);

  const bool whole = FileSize(stored) == FileSize(expected) && SameFiles(stored, expected);
  const bool notPicture = site.failures.size() == 1 && site.failures[0].number() == 481;
  f.ok = whole && notPicture;
  char text[160];
  std::snprintf(text, sizeof text, "storing %.3f s; reported: ", longestPollS);
  f.detail = text + ReportedText(site) + (whole ? "" : "; temporal.jpg is not the body");
  return f;
}

// Showing the stored body, alone: the last step of the download completion,
// which refuses a body that is no picture from its first bytes.
Figures ShowStored(const std::string& stored) {
  Figures f;
  const Measure measure;
  try {
    ole::PicturePtr picture = rt::LoadPicture(stored);
    f.detail = "the body was taken for a picture";
  } catch (const rt::Error& e) {
    f.ok = e.number() == 481;
    f.detail = std::to_string(e.number()) + " " + e.description();
  }
  measure.Finish(f);
  return f;
}

// The file's multipart body, alone: the pass that chooses its boundary and
// the read that sends it, without the network (the part of an upload's CPU
// time that is not the wait).
Figures ReadIntoBody(const std::string& file) {
  Figures f;
  const Measure measure;
  {
    auto body = multipart::FileBody::Open(file, file, multipart::kContentType);
    std::vector<char> piece(size_t{64} << 10);
    std::string why;
    uint64_t total = 0;
    for (size_t n; (n = body->Read(piece.data(), piece.size(), &why)) != 0;) {
      if (n == inet::BodySource::kFailed) break;
      total += n;
    }
    f.ok = total == body->size() && total > static_cast<uint64_t>(FileSize(file));
  }
  measure.Finish(f);
  return f;
}

Figures ControlUpload(const std::string& file, const std::string& uploadUrl,
                      const std::string& folder) {
  Figures f;
  BenchSite site;
  Control control = CreateBenchControl(site, folder);
  // Showing the file fails (it is no picture); `file` names it all the same.
  DeliverPathAndUploadUrl(control, file, uploadUrl);
  site.failures.clear();
  // The reply goes to a new "temporal.jpg", as curl's goes to a new file: a
  // rename over the 100 MiB download would add the freeing of its blocks.
  ::unlink((folder + "/temporal.jpg").c_str());

  const Measure measure;
  const rt::InvokeResult r = control.Call("upload");
  measure.Finish(f);
  if (!r.ok()) {
    f.detail = "upload failed: " + std::to_string(r.number) + " " + r.description;
    return f;
  }
  // The server's reply went through the download completion like any other.
  const std::string reply = ReadText(folder + "/temporal.jpg");
  const std::string want =
      "received " + std::to_string(178 + multipart::EscapeFileName(file).size() + FileSize(file)) +
      " bytes";
  f.ok = reply == want;
  f.detail = "reply \"" + reply + "\"" + (f.ok ? "" : ", expected \"" + want + "\"");
  return f;
}

// The runs of one side: median, least and most of each figure.
struct Spread {
  double median = 0, least = 0, most = 0;
};

Spread SpreadOf(std::vector<double> values) {
  Spread s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.least = values.front();
  s.most = values.back();
  return s;
}

template <typename Fn>
Spread Of(const std::vector<Figures>& runs, Fn&& figure) {
  std::vector<double> values;
  for (const Figures& f : runs) {
    if (f.ok) values.push_back(figure(f));
  }
  return SpreadOf(std::move(values));
}

// Ours over curl's, repetition by repetition: the two ran next to each other,
// so a ratio sees the same load on the machine on both sides.
template <typename Fn>
Spread RatioOf(const std::vector<Figures>& ours, const std::vector<Figures>& curl, Fn&& figure) {
  std::vector<double> values;
  for (size_t i = 0; i < ours.size() && i < curl.size(); ++i) {
    if (ours[i].ok && curl[i].ok && figure(curl[i]) > 0) {
      values.push_back(figure(ours[i]) / figure(curl[i]));
    }
  }
  return SpreadOf(std::move(values));
}

double Wall(const Figures& f) {
  return f.wallS;
}
double Cpu(const Figures& f) {
  return f.cpuS;
}
double Peak(const Figures& f) {
  return f.peakMiB;
}
double Growth(const Figures& f) {
  return f.growthMiB;
}

std::string Text(const Spread& s, const char* format) {
  char m[32], a[32], b[32];
  std::snprintf(m, sizeof m, format, s.median);
  std::snprintf(a, sizeof a, format, s.least);
  std::snprintf(b, sizeof b, format, s.most);
  return std::string(m) + " (" + a + "-" + b + ")";
}

void PrintRow(const char* name, const std::vector<Figures>& runs) {
  size_t done = 0;
  for (const Figures& f : runs) done += f.ok ? 1 : 0;
  if (done == 0) {
    std::printf("  %-34s failed: %s\n", name, runs.empty() ? "" : runs.front().detail.c_str());
    return;
  }
  std::printf("  %-34s %-22s %-22s %-20s", name, Text(Of(runs, Wall), "%.3f").c_str(),
              Text(Of(runs, Cpu), "%.3f").c_str(), Text(Of(runs, Peak), "%.1f").c_str());
  if (runs.front().growthMiB >= 0) std::printf(" %7.1f", Of(runs, Growth).median);
  std::printf("%s%s%s\n", runs.back().detail.empty() ? "" : "  [", runs.back().detail.c_str(),
              runs.back().detail.empty() ? "" : "]");
  if (done != runs.size()) {
    std::printf("  %-34s ^ %zu of %zu runs did not do the whole work\n", "", runs.size() - done,
                runs.size());
  }
}

void PrintRatios(const char* name, const std::vector<Figures>& ours,
                 const std::vector<Figures>& curl) {
  std::printf("  %-34s wall %s, cpu %s\n", name, Text(RatioOf(ours, curl, Wall), "%.2fx").c_str(),
              Text(RatioOf(ours, curl, Cpu), "%.2fx").c_str());
}

void PrintTarget(const char* what, double ratio, double bound, const char* unit) {
  std::printf("target %s <= %.1f%s: %.2f%s %s\n", what, bound, unit, ratio, unit,
              ratio <= bound ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  std::string base;
  std::string file;
  int repeat = 3;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--base") == 0) base = argv[i + 1];
    if (std::strcmp(argv[i], "--file") == 0) file = argv[i + 1];
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
  }
  if (base.empty() || file.empty() || FileSize(file) < 0) {
    std::fprintf(stderr,
                 "usage: bench_inet_control --base http://127.0.0.1:PORT --file FILE [--repeat "
                 "N]\n  (bench/inet/run.sh starts the server and passes these)\n");
    return 2;
  }
  const std::string name = file.substr(file.rfind('/') + 1);
  const std::string folder = file.substr(0, file.rfind('/'));
  const std::string url = base + "/" + name;
  const std::string uploadUrl = base + "/upload";
  const std::string ours = folder + "/control";
  const std::string curlOut = folder + "/curl.out";
  ::mkdir(ours.c_str(), 0755);

  const bool down = only.empty() || only == "download";
  const bool up = only.empty() || only == "upload";
  std::vector<Figures> curlDown, ctlDown, shows, curlUp, ctlUp, reads;
  for (int r = 0; r < repeat; ++r) {
    if (down) {
      ::unlink(curlOut.c_str());
      curlDown.push_back(RunCurl({"-s", "--noproxy", "*", "-o", curlOut, url}));
      if (curlDown.back().ok && FileSize(curlOut) != FileSize(file)) {
        curlDown.back().ok = false;
        curlDown.back().detail = "curl's file is not the body";
      }
      ::unlink(curlOut.c_str());
      ctlDown.push_back(ControlDownload(url, ours, file));
      shows.push_back(ShowStored(ours + "/temporal.jpg"));
    }
    if (up) {
      curlUp.push_back(
          RunCurl({"-s", "--noproxy", "*", "-o", curlOut, "-F", "file1=@" + file, uploadUrl}));
      reads.push_back(ReadIntoBody(file));
      ctlUp.push_back(ControlUpload(file, uploadUrl, ours));
    }
  }
  ::unlink(curlOut.c_str());

  const double mib = static_cast<double>(FileSize(file)) / (1 << 20);
  std::printf("%.0f MiB over loopback from %s, %d run(s) each: median (least-most)\n", mib,
              base.c_str(), repeat);
  std::printf("  %-34s %-22s %-22s %-20s %s\n", "", "wall s", "cpu s", "peak MiB", "growth");
  if (down) {
    PrintRow("download: curl -o", curlDown);
    PrintRow("download: control mostrarFoto", ctlDown);
    PrintRow("  its last step, showing the body", shows);
    PrintRatios("  control / curl, run by run", ctlDown, curlDown);
  }
  if (up) {
    PrintRow("upload: curl -F file1=@", curlUp);
    PrintRow("upload: control upload", ctlUp);
    PrintRow("  of it, the file into the body", reads);
    PrintRatios("  control / curl, run by run", ctlUp, curlUp);
  }

  bool allOk = true;
  for (const auto* runs : {&curlDown, &ctlDown, &shows, &curlUp, &ctlUp, &reads}) {
    for (const Figures& f : *runs) allOk = allOk && f.ok;
  }
  if (down) {
    PrintTarget("download wall (median, control / curl)", RatioOf(ctlDown, curlDown, Wall).median,
                1.1, "x");
  }
  if (up) {
    PrintTarget("upload wall (median, control / curl)", RatioOf(ctlUp, curlUp, Wall).median, 1.2,
                "x");
    PrintTarget("upload cpu (median, control / curl)", RatioOf(ctlUp, curlUp, Cpu).median, 1.5,
                "x");
    PrintTarget("upload peak (median)", Of(ctlUp, Peak).median, 24, " MiB");
  }
  return allOk ? 0 : 1;
}
