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
//    "temporal.jpg" in the control's folder (1024-byte chunks, one yield
//    each). The body is no picture, so the display that follows fails with 481
//    and is reported to the site: that is expected and is checked. Beside it:
//    `curl -s -o`.
//  - Upload: "path" (FILE) and "uploadURL" through LoadProperties, then
//    Call("upload"), which returns once the exchange has ended. Beside it:
//    `curl -s -F file1=@FILE`.
// Our figures are this process's (getrusage user + sys, VmHWM after the peak
// is reset to the current size just before the call); curl's come from wait4.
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

#include "control/multipart_body.h"
#include "lienzo/lienzo.h"
#include "lienzo/message_loop.h"
#include "platform/runtime/picture/load_picture.h"
#include "tests/support/process_stats.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace lienzo;

struct Figures {
  bool ok = false;
  double wallS = 0;
  double cpuS = 0;
  double peakMiB = 0;     // peak resident size of the measured process
  double growthMiB = -1;  // of it, above the size just before the call (ours only)
  std::string detail;
};

double Seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

double CpuOf(const rusage& ru) {
  return Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
}

double SinceS(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

off_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

bool SameFiles(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount()) return false;
    if (std::memcmp(ba.data(), bb.data(), static_cast<size_t>(fa.gcount())) != 0) return false;
    if (fa.gcount() == 0) return true;
  }
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// curl as a child process; its figures are the child's own.
Figures RunCurl(const std::vector<std::string>& args) {
  Figures f;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("curl"));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp("curl", argv.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) return f;
  f.wallS = SinceS(start);
  f.cpuS = CpuOf(ru);
  f.peakMiB = static_cast<double>(ru.ru_maxrss) / 1024.0;
  f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!f.ok) f.detail = "curl exited with " + std::to_string(WEXITSTATUS(status));
  return f;
}

// A container that answers message boxes with OK and keeps what is reported.
class BenchSite final : public rt::Site {
 public:
  int32_t ShowMessageBox(const std::string&, const std::string&, int32_t) override {
    return rt::vbOK;
  }
  std::string ShowPopupMenu(const std::string&, const std::vector<rt::PopupEntry>&) override {
    return {};
  }
  void PumpEvents() override {}
  void Repaint() override {}
  bool RequestExtent(int32_t, int32_t) override { return true; }
  void ReportFailure(const rt::Error& error) override { failures.push_back(error); }
  std::vector<rt::Error> failures;
};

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
  CreateOptions options;
  options.folder = folder;
  Control control = Control::Create(kDefaultProgId, options);
  control.SetSite(&site);
  control.Resize(333, 255);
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
  CreateOptions options;
  options.folder = folder;
  Control control = Control::Create(kDefaultProgId, options);
  control.SetSite(&site);
  control.Resize(333, 255);
  rt::PropertyBag bag;
  bag.Set("path", rt::Variant(file));
  bag.Set("uploadURL", rt::Variant(uploadUrl));
  // Showing the file fails (it is no picture); `file` names it all the same.
  control.LoadProperties(bag);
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

void PrintRow(const char* name, const Figures& f, const Figures* reference) {
  if (!f.ok && f.wallS == 0) {
    std::printf("  %-34s failed: %s\n", name, f.detail.c_str());
    return;
  }
  std::printf("  %-34s %8.3f %8.3f %9.1f", name, f.wallS, f.cpuS, f.peakMiB);
  if (f.growthMiB >= 0) {
    std::printf(" %9.1f", f.growthMiB);
  } else {
    std::printf(" %9s", "");
  }
  if (reference != nullptr && reference->ok && reference->wallS > 0) {
    std::printf("  %5.2fx wall, %5.2fx cpu", f.wallS / reference->wallS,
                reference->cpuS > 0 ? f.cpuS / reference->cpuS : 0.0);
  }
  std::printf("%s%s%s\n", f.detail.empty() ? "" : "  [", f.detail.c_str(),
              f.detail.empty() ? "" : "]");
  if (!f.ok) std::printf("  %-34s ^ did not do the whole work\n", "");
}

// The run with the shortest wall time stands for each side.
const Figures& Best(const std::vector<Figures>& runs) {
  const auto it =
      std::min_element(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) {
        if (a.ok != b.ok) return a.ok;
        return a.wallS < b.wallS;
      });
  return *it;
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
  std::printf("%.0f MiB over loopback from %s, %d run(s) each, the fastest shown\n", mib,
              base.c_str(), repeat);
  std::printf("  %-34s %8s %8s %9s %9s\n", "", "wall s", "cpu s", "peak MiB", "growth");
  const Figures none;
  const Figures& cd = down ? Best(curlDown) : none;
  const Figures& od = down ? Best(ctlDown) : none;
  const Figures& cu = up ? Best(curlUp) : none;
  const Figures& ou = up ? Best(ctlUp) : none;
  if (down) {
    PrintRow("download: curl -o", cd, nullptr);
    PrintRow("download: control mostrarFoto", od, &cd);
    PrintRow("  its last step, showing the body", Best(shows), nullptr);
  }
  if (up) {
    PrintRow("upload: curl -F file1=@", cu, nullptr);
    PrintRow("upload: control upload", ou, &cu);
    PrintRow("  of it, the file into the body", Best(reads), nullptr);
  }

  bool allOk = true;
  for (const auto* runs : {&curlDown, &ctlDown, &shows, &curlUp, &ctlUp, &reads}) {
    for (const Figures& f : *runs) allOk = allOk && f.ok;
  }
  if (od.ok && cd.ok) {
    std::printf("target download wall <= 1.5x curl: %.2fx %s\n", od.wallS / cd.wallS,
                od.wallS <= 1.5 * cd.wallS ? "met" : "MISSED");
  }
  if (ou.ok && cu.ok) {
    std::printf("target upload wall <= 1.5x curl: %.2fx %s\n", ou.wallS / cu.wallS,
                ou.wallS <= 1.5 * cu.wallS ? "met" : "MISSED");
    // The wait alone: the whole call less the reading of the file into the
    // body, which happens before anything is sent.
    const Figures& rb = Best(reads);
    const double waitCpu = ou.cpuS - rb.cpuS;
    std::printf(
        "target upload cpu <= curl + 20%% (%.3f s): whole call %.3f s %s; its wait about "
        "%.3f s cpu in %.3f s wall %s\n",
        cu.cpuS * 1.2, ou.cpuS, ou.cpuS <= 1.2 * cu.cpuS ? "met" : "MISSED", waitCpu,
        ou.wallS - rb.wallS, waitCpu <= 1.2 * cu.cpuS ? "met" : "MISSED");
    std::printf("target upload peak < file + 32 MiB: %.1f MiB vs %.1f MiB %s\n", ou.peakMiB,
                mib + 32, ou.peakMiB < mib + 32 ? "met" : "MISSED");
  }
  return allOk ? 0 : 1;
}
