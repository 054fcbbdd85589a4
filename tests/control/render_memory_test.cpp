// Render when memory is short, in a child process under an address-space
// limit: a control too large to draw reports error 7, and the host goes on
// (before, an allocation failure escaped Render and ended the process).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "lienzo/lienzo.h"
#include "tests/support/temp_dir.h"

namespace lienzo::testing {
namespace {

// What the child reports by its exit status.
enum Outcome : int {
  kReportedSeven = 0,
  kRendered = 2,
  kOtherError = 3,
  kUnusable = 4,
  kThrew = 5
};

// The process's mapped address space in bytes (the sanitizers' shadow included).
uint64_t MappedBytes() {
  unsigned long long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

int RenderTooLarge(const std::string& folder) {
  // 2 GiB beyond what is mapped already: the 4 GiB that a 32767 x 32767
  // snapshot needs cannot be had.
  const rlim_t limit = MappedBytes() + (rlim_t{2} << 30);
  const rlimit lim{limit, limit};
  if (::setrlimit(RLIMIT_AS, &lim) != 0) return kThrew;
  try {
    Control control = Control::Create(kDefaultProgId, CreateOptions{folder});
    try {
      control.Resize(32767, 32767);
    } catch (const rt::Error&) {
      // The control may already say so here; Render must say it too.
    }
    int outcome = kRendered;
    try {
      (void)control.Render();
    } catch (const rt::Error& e) {
      outcome = e.number() == 7 ? kReportedSeven : kOtherError;
    }
    // Still a working control at a size that fits.
    control.Resize(40, 30);
    const rt::Snapshot shown = control.Render();
    if (shown.width != 40 || shown.height != 30 || shown.pixels.size() != 1200u) return kUnusable;
    return outcome;
  } catch (...) {
    return kThrew;
  }
}

TEST(RenderMemory, AControlTooLargeToDrawReportsSevenUnderAnAddressSpaceLimit) {
  TempDir folder;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(RenderTooLarge(folder.path()));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kReportedSeven);
}

}  // namespace
}  // namespace lienzo::testing
