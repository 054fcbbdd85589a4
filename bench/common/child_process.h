#pragma once
// What the benchmarks that time a call of ours beside another program share:
// CPU and wall time in seconds, files compared and read, and a child process
// run to its end with its own figures (from wait4).
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lienzo::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

inline double CpuOf(const rusage& ru) {
  return Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
}

inline double SinceS(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// -1 when there is no such file.
inline off_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

inline bool SameFiles(const std::string& a, const std::string& b) {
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

// The file's text without its trailing line ends.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// One side of a comparison, for one run.
struct Figures {
  bool ok = false;
  double wallS = 0;
  double cpuS = 0;
  double peakMiB = 0;     // peak resident size of the measured process
  double growthMiB = -1;  // of it, above the size just before the call (ours only)
  std::string detail;
};

struct ChildFigures {
  bool ok = false;  // started, and exited with 0
  double wallS = 0;
  double cpuS = 0;
  long peakKiB = 0;    // the child's peak resident size
  std::string detail;  // why not ok, when it ran
};

// Runs `args` (found on PATH) to its end. A child that could not be started
// or waited for has no figures.
inline ChildFigures RunChild(const std::vector<std::string>& args) {
  ChildFigures f;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) return f;
  f.wallS = SinceS(start);
  f.cpuS = CpuOf(ru);
  f.peakKiB = ru.ru_maxrss;
  f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!f.ok) f.detail = args[0] + " exited with " + std::to_string(WEXITSTATUS(status));
  return f;
}

}  // namespace lienzo::bench
