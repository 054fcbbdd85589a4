#pragma once
// A real server process for network tests: started on 127.0.0.1 with an
// ephemeral port, waited for until it accepts connections, and killed (with
// its whole process group) when the object goes away, so a failing test never
// leaves a server behind.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lienzo::testing {

// Makes NO_PROXY/no_proxy cover 127.0.0.1 and localhost, keeping what they
// already list, so a machine with proxy variables still reaches our servers.
void KeepLoopbackOffProxies();

// Byte `offset` of every body that the fault server generates.
inline uint8_t FaultPatternByte(uint64_t offset) {
  return static_cast<uint8_t>((offset % 251) ^ ((offset >> 20) & 0xff));
}

class TestServer {
 public:
  // Runs `argv` (argv[0] looked up in PATH) in `workdir` (empty: the current
  // folder). The server must print its port: the first "PORT <n>",
  // "port <n>" or "127.0.0.1:<n>" in its output counts. Throws
  // std::runtime_error, with the server's output, when it does not come up
  // within `startTimeout`.
  static TestServer Start(std::vector<std::string> argv, std::string workdir = {},
                          std::chrono::milliseconds startTimeout = std::chrono::seconds(15));

  // tests/support/servers/fault_server.py, optionally over TLS.
  static TestServer Fault(const std::string& tlsCert = {}, const std::string& tlsKey = {});
  // `python3 -m http.server` serving the files below `dir`.
  static TestServer StaticFiles(const std::string& dir);
  // `php -S` running tests/support/servers/upload.php (limits raised to 2 GiB).
  static TestServer PhpUpload();

  // The folder holding the server scripts.
  static std::string ServersDir();

  TestServer(TestServer&& other) noexcept;
  TestServer& operator=(TestServer&& other) noexcept;
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer();

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // "http://127.0.0.1:<port>" followed by `path` (which should start with '/').
  std::string Url(std::string_view path = "/") const;
  // The same with https.
  std::string HttpsUrl(std::string_view path = "/") const;
  // Everything the server wrote to stdout and stderr so far.
  std::string Output() const;
  // Kills the server now and waits for it; further calls do nothing.
  void Stop();

 private:
  TestServer() = default;
  pid_t pid_ = -1;
  int port_ = 0;
  int logFd_ = -1;  // unlinked file that receives the server's output
};

}  // namespace lienzo::testing
