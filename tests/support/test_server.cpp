/*
 * Runs a real server as a child process and reaches it through a log file and a TCP port. The
 * named factories build a command line and pass it to Start, which forks, sends the child's output
 * to an unlinked log, searches that log for a port and then polls the port until it accepts. The
 * returned object owns the process and the log descriptor. Moving hands both over, Stop kills and
 * reaps the process, and the destructor also closes the log.
 */
#include "tests/support/test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#ifndef LIENZO_TEST_SERVERS_DIR
#error "LIENZO_TEST_SERVERS_DIR must name tests/support/servers"
#endif

namespace lienzo::testing {
namespace {

void AddToList(const char* name) {
  const char* old = std::getenv(name);
  std::string value = old ? old : "";
  for (const char* host : {"127.0.0.1", "localhost"}) {
    if (value.find(host) != std::string::npos) continue;
    if (!value.empty()) value += ",";
    value += host;
  }
  setenv(name, value.c_str(), 1);
}

bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// The child's stdout and stderr share this descriptor's file offset. pread takes its own position,
// so reading the log never moves the place where the server writes next.
std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return out;
}

// The first "PORT <n>", "port <n>" or "127.0.0.1:<n>" in the output.
int FindPort(const std::string& output) {
  // Each marker is followed to its first occurrence with a usable number, and the leftmost of
  // those wins, whatever the order of the markers. Returns 0 when there is none.
  size_t best = std::string::npos;
  int port = 0;
  for (std::string_view marker : {"PORT ", "port ", "127.0.0.1:"}) {
    for (size_t at = output.find(marker); at != std::string::npos;
         at = output.find(marker, at + 1)) {
      size_t digits = at + marker.size();
      size_t end = digits;
      while (end < output.size() && end - digits < 5 && output[end] >= '0' && output[end] <= '9') {
        ++end;
      }
      if (end - digits < 2) continue;
      if (at < best) {
        best = at;
        port = std::stoi(output.substr(digits, end - digits));
      }
      break;
    }
  }
  return port;
}

}  // namespace

void KeepLoopbackOffProxies() {
  AddToList("NO_PROXY");
  AddToList("no_proxy");
}

std::string TestServer::ServersDir() {
  return LIENZO_TEST_SERVERS_DIR;
}

TestServer TestServer::Start(std::vector<std::string> argv, std::string workdir,
                             std::chrono::milliseconds startTimeout) {
  if (argv.empty()) throw std::runtime_error("TestServer: no command");
  TestServer server;
  char logName[] = "/tmp/lienzo-test-server-XXXXXX";
  // Close-on-exec keeps this descriptor out of the server program; the copies that dup2 makes on 1
  // and 2 do survive exec.
  server.logFd_ = mkostemp(logName, O_CLOEXEC);
  if (server.logFd_ < 0) throw std::runtime_error("TestServer: no log file");
  // The file has no name from here on and disappears when the last descriptor to it is closed.
  unlink(logName);

  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls run.
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const pid_t parent = getpid();
  const int logFd = server.logFd_;

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("TestServer: fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // the test died: so does its server
    // If the parent died before prctl took effect, no death signal would arrive. A changed parent
    // pid reveals that case.
    if (getppid() != parent) _exit(127);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    dup2(logFd, 1);
    dup2(logFd, 2);
    if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(126);
    execvp(cargv[0], cargv.data());
    _exit(127);
  }
  // From here on the object owns the child, so its destructor kills it if anything below throws.
  server.pid_ = pid;
  setpgid(pid, pid);  // either side may win the race; both set the same group

  const auto deadline = std::chrono::steady_clock::now() + startTimeout;
  for (;;) {
    if (server.port_ == 0) server.port_ = FindPort(server.Output());
    if (server.port_ != 0 && Accepts(server.port_)) return server;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // waitpid has already reaped the child. Clearing the pid keeps the destructor from
      // signalling a number that the system may have reused.
      server.pid_ = -1;
      throw std::runtime_error("TestServer: " + argv[0] + " exited early:\n" + server.Output());
    }
    if (std::chrono::steady_clock::now() > deadline) {
      std::string out = server.Output();
      server.Stop();
      throw std::runtime_error("TestServer: " + argv[0] + " did not come up:\n" + out);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TestServer TestServer::Fault(const std::string& tlsCert, const std::string& tlsKey) {
  // With -u Python does not buffer its output, so the port line reaches the log at once instead of
  // waiting in a block buffer.
  std::vector<std::string> argv{"python3", "-u", ServersDir() + "/fault_server.py"};
  if (!tlsCert.empty()) {
    argv.insert(argv.end(), {"--tls-cert", tlsCert, "--tls-key", tlsKey});
  }
  return Start(std::move(argv));
}

TestServer TestServer::StaticFiles(const std::string& dir) {
  // Port 0 lets the system pick a free port, which Start then learns from the printed output.
  return Start(
      {"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", dir});
}

TestServer TestServer::PhpUpload() {
  return Start(
      {"php", "-S", "127.0.0.1:0", "-d", "upload_max_filesize=2G", "-d", "post_max_size=2G", "-d",
       "memory_limit=256M", "-d", "max_input_time=300", ServersDir() + "/upload.php"},
      ServersDir());
}

TestServer::TestServer(TestServer&& other) noexcept
    : pid_(other.pid_), port_(other.port_), logFd_(other.logFd_) {
  other.pid_ = -1;
  other.port_ = 0;
  other.logFd_ = -1;
}

TestServer& TestServer::operator=(TestServer&& other) noexcept {
  if (this != &other) {
    // The server owned so far must be stopped and its log closed before the fields that identify
    // them are overwritten.
    Stop();
    if (logFd_ >= 0) close(logFd_);
    pid_ = other.pid_;
    port_ = other.port_;
    logFd_ = other.logFd_;
    other.pid_ = -1;
    other.port_ = 0;
    other.logFd_ = -1;
  }
  return *this;
}

TestServer::~TestServer() {
  Stop();
  if (logFd_ >= 0) close(logFd_);
}

// The negative pid signals the whole process group, including helpers the server started; the
// second kill reaches the child itself even if the group does not exist. waitpid is repeated when
// a signal interrupts it and leaves no zombie. The log stays open, so Output still works
// afterwards.
void TestServer::Stop() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::string TestServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string TestServer::HttpsUrl(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string TestServer::Output() const {
  return logFd_ >= 0 ? ReadAll(logFd_) : std::string();
}

}  // namespace lienzo::testing
