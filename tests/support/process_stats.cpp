/*
 * Reads figures about the calling process from Linux's /proc: descriptors and threads by counting
 * directory entries, memory through StatusField. The values are snapshots, so a test compares one
 * taken before the work with one taken after.
 */
#include "tests/support/process_stats.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace lienzo::testing {
namespace {

// The colon must follow the key directly, so a longer name with the same start is not taken.
// strtoll skips the padding and stops at the unit: "VmRSS:   1234 kB" gives 1234.
int64_t StatusField(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t keyLen = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, keyLen, key) == 0 && line.size() > keyLen && line[keyLen] == ':') {
      return std::strtoll(line.c_str() + keyLen + 1, nullptr, 10);
    }
  }
  return 0;
}

}  // namespace

int CountOpenFds() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;  // the descriptor of the listing itself
}

int CountThreads() {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  int count = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

int64_t PeakRssKiB() {
  return StatusField("VmHWM");
}
int64_t CurrentRssKiB() {
  return StatusField("VmRSS");
}

bool ResetPeakRss() {
  int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, "5", 1) == 1;
  close(fd);
  return ok;
}

}  // namespace lienzo::testing
