/*
 * Runs the real program as a child process and collects its exit code and output, either through
 * files or on a pseudo-terminal. Both ways build the argument list before the fork, replace the
 * child with the program and take its status from ExitCodeOf. The PNG readers at the end turn a
 * saved file, or bytes taken from the output, into pixels a test can compare.
 */
#include "tests/hosts/cli/run_lienzo.h"

#include <fcntl.h>
#include <grp.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace lienzo::cli {
namespace {

using lienzo::testing::ReadFileBytes;

constexpr uid_t kNobody = 65534;

std::vector<std::string> Argv(std::vector<std::string> args) {
  std::vector<std::string> argv = {LIENZO_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// The pointers lead into the given strings, so that vector must outlive them unchanged. The
// closing null is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// A child ended by a signal gives 128 plus its number, so SIGKILL, 9, becomes 137. -1 means that
// the wait itself failed.
int ExitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Png FromImage(png_image& img, bool begun) {
  Png out;
  if (!begun) return out;
  // The format must be set before PNG_IMAGE_SIZE, which works out the buffer from it.
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return out;
  out.w = static_cast<int>(img.width), out.h = static_cast<int>(img.height);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    out.px.push_back((uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]);
  return out;
}

}  // namespace

RunResult Lienzo(const lienzo::testing::TempDir& dir, std::vector<std::string> args,
                 const RunOptions& options) {
  std::vector<std::string> argv = Argv(std::move(args));
  std::vector<char*> cargv = Pointers(argv);
  // Files, not pipes: the child can write any amount while the parent just waits, without a full
  // pipe blocking it.
  const std::string outPath = dir.File(".stdout"), errPath = dir.File(".stderr");
  const bool dropRoot = options.unprivileged && ::geteuid() == 0;
  RunResult run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe work from here on, apart from the environment,
    // which this single-threaded child owns.
    const int out = options.stdoutTo == RunOptions::Stdout::Full
                        ? ::open("/dev/full", O_WRONLY)
                        : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    // The output file has been created by now, so the parent can still read it, as empty.
    if (options.stdoutTo == RunOptions::Stdout::Closed) ::close(1);
    // Never the real cache of whoever runs the tests, unless a test says so.
    const std::string cache = dir.File(".cache");
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    for (const auto& [name, value] : options.env) {
      if (value) {
        ::setenv(name.c_str(), value, 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    // The order matters: once setuid has given up root, the groups could no longer be changed. The
    // exit codes 125, 126 and 127 tell apart a failure here, in the redirection and in execve.
    if (dropRoot &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(125);
    }
    ::execve(cargv[0], cargv.data(), environ);
    ::_exit(127);
  }
  if (pid < 0) return run;
  run.exitCode = ExitCodeOf(pid);
  if (options.stdoutTo != RunOptions::Stdout::Full) run.out = ReadFileBytes(outPath);
  run.err = ReadFileBytes(errPath);
  return run;
}

// Tries the change of user in a child, because the test process could not get root back after
// setuid.
bool UnprivilegedCanRunLienzo() {
  if (::geteuid() != 0) return true;  // permissions already apply to the test itself
  const std::string program = Argv({})[0];
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(1);
    }
    ::_exit(::access(program.c_str(), X_OK) == 0 ? 0 : 1);
  }
  return pid > 0 && ExitCodeOf(pid) == 0;
}

// forkpty makes the terminal the child's standard input, output and error, so seen holds both
// output streams mixed. exitCode may be null.
std::string LienzoOnTerminal(std::vector<std::string> args, int* exitCode) {
  std::vector<std::string> argv = Argv(std::move(args));
  std::vector<char*> cargv = Pointers(argv);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  std::string seen;
  if (pid < 0) return seen;
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // The 20 seconds count from the last output, not from the start, so a long run that keeps
    // writing is not cut off.
    if (poll(&p, 1, 20000) <= 0) break;  // a hung host fails the test, not the suite
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the host has exited
    seen.append(buf, static_cast<size_t>(n));
  }
  // Closed before the wait: this hangs up the terminal, and the SIGHUP that follows normally ends
  // a host that is still running.
  close(master);
  const int code = ExitCodeOf(pid);
  if (exitCode) *exitCode = code;
  return seen;
}

Png ReadPng(const std::string& path) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  // libpng checks the version field and expects the rest of the struct to be zero before a read
  // begins.
  img.version = PNG_IMAGE_VERSION;
  return FromImage(img, png_image_begin_read_from_file(&img, path.c_str()) != 0);
}

Png ReadPngBytes(const std::string& bytes) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  return FromImage(img, png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()) != 0);
}

}  // namespace lienzo::cli
