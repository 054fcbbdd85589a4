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
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bmp_file.h"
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

// Whether process `pid` holds a descriptor of a file inside `folder`.
bool HoldsAFileIn(pid_t pid, const std::string& folder) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code linkError;
    const std::string target = fs::read_symlink(e.path(), linkError).string();
    if (!linkError && target.rfind(folder + "/", 0) == 0) return true;
  }
  return false;
}

// A signal that ends lienzo while uploadAsShown waits for its server leaves
// nothing in the control's folder: the turned file never had a name there.
TEST(CliKill, ASignalDuringUploadAsShownLeavesNoTurnedFile) {
  lienzo::testing::KeepLoopbackOffProxies();
  TestServer fault = TestServer::Fault();
  TempDir dir;
  const std::string picture = dir.File("scan.bmp");
  lienzo::testing::WriteFileBytes(
      picture, lienzo::testing::Bmp24(300, 200, [](int32_t x, int32_t y) {
        return static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y);
      }));
  for (const int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string folder = dir.File("cache-" + std::to_string(signal));
    fs::create_directories(folder);
    // The server reads the request and never answers: the call waits.
    const pid_t pid = Spawn({LIENZO_CLI_PATH, "--folder", folder, "--param", "path=" + picture,
                             "--param", "uploadURL=" + fault.Url("/hang"), "--call", "rotate 90",
                             "--call", "uploadAsShown"});
    ASSERT_GT(pid, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool holding = false;
    while (!(holding = HoldsAFileIn(pid, folder)) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(holding) << "lienzo never opened the turned file";
    ::kill(pid, signal);
    ::waitpid(pid, nullptr, 0);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace lienzo::cli
