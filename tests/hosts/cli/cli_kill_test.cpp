// kill -9 of the real `lienzo` at several points of a large download: the
// control's folder then holds only whole files, whatever the point was (the
// body is kept in a file without a name until it is whole and renamed).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

extern char** environ;

namespace lienzo::cli {
namespace {

namespace fs = std::filesystem;
using lienzo::testing::TempDir;
using lienzo::testing::TestServer;

// Whether `path` holds exactly the fault server's first `size` pattern bytes.
bool WholeBody(const std::string& path, size_t size) {
  const std::string bytes = lienzo::testing::ReadFileBytes(path);
  if (bytes.size() != size) return false;
  for (size_t i = 0; i < size; ++i)
    if (static_cast<uint8_t>(bytes[i]) != lienzo::testing::FaultPatternByte(i)) return false;
  return true;
}

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

TEST(CliKill, AKilledDownloadLeavesOnlyWholeFiles) {
  lienzo::testing::KeepLoopbackOffProxies();
  TestServer fault = TestServer::Fault();
  TempDir dir;
  const std::string folder = dir.File("cache");
  fs::create_directories(folder);
  const size_t size = size_t{48} << 20;
  const std::vector<std::string> args = {
      LIENZO_CLI_PATH, "--folder", folder, "--call",
      "mostrarFoto " + fault.Url("/bytes?size=" + std::to_string(size))};
  for (const int ms : {50, 200, 500, 1000, 2000}) {
    SCOPED_TRACE("killed after " + std::to_string(ms) + " ms");
    const pid_t pid = Spawn(args);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      EXPECT_EQ(name, "temporal.jpg");
      if (name == "temporal.jpg") {
        EXPECT_TRUE(WholeBody(e.path().string(), size));
      }
    }
  }
  // A run left alone ends with the whole body, and nothing else, stored.
  const pid_t pid = Spawn(args);
  ASSERT_GT(pid, 0);
  ::waitpid(pid, nullptr, 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"temporal.jpg"});
  EXPECT_TRUE(WholeBody(folder + "/temporal.jpg", size));
}

}  // namespace
}  // namespace lienzo::cli
