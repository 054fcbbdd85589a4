// The headless host end to end: the real `lienzo` binary against real
// servers on 127.0.0.1, checked by its exit code, its exact message-box lines
// and the pixels it saves.
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/bmp_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

extern char** environ;

namespace lienzo::cli {
namespace {

using lienzo::testing::ReadFileBytes;
using lienzo::testing::TempDir;
using lienzo::testing::TestServer;
using lienzo::testing::WriteFileBytes;

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

RunResult Lienzo(const TempDir& dir, std::vector<std::string> args) {
  std::vector<std::string> argv = {LIENZO_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const std::string outPath = dir.File(".stdout"), errPath = dir.File(".stderr");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  RunResult run;
  if (posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  run.out = ReadFileBytes(outPath);
  run.err = ReadFileBytes(errPath);
  return run;
}

struct Png {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // 0x00RRGGBB
};

Png ReadPng(const std::string& path) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  Png out;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return out;
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return out;
  out.w = static_cast<int>(img.width), out.h = static_cast<int>(img.height);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    out.px.push_back((uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]);
  return out;
}

// Runs lienzo with its stderr on a terminal (a pseudo-terminal whose other
// end this test reads), as a person at a shell would see it.
std::string LienzoOnTerminal(std::vector<std::string> args) {
  std::vector<std::string> argv = {LIENZO_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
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
    if (poll(&p, 1, 20000) <= 0) break;  // a hung host fails the test, not the suite
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the host has exited
    seen.append(buf, static_cast<size_t>(n));
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  return seen;
}

// A 4 x 2 picture: top row a b c d, bottom row e f g h.
const std::vector<uint32_t> kPicture = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                        0x00FFFF, 0xFF00FF, 0x808080, 0x000000};
// The same turned a quarter turn clockwise: 2 x 4, rows e a / f b / g c / h d.
const std::vector<uint32_t> kTurned = {0x00FFFF, 0xFF0000, 0xFF00FF, 0x00FF00,
                                       0x808080, 0x0000FF, 0x000000, 0xFFFF00};

class CliRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lienzo::testing::KeepLoopbackOffProxies();
    picture_ = dir_.File("pic.bmp");
    WriteFileBytes(picture_, lienzo::testing::Bmp24(4, 2, kPicture));
  }
  TempDir dir_;
  std::string picture_;
};

TEST_F(CliRunTest, ShowsTurnsAndSavesALocalPicture) {
  const std::string out = dir_.File("out.png");
  const RunResult r = Lienzo(dir_, {"--size", "4x2", "--call", "mostrarFoto " + picture_, "--call",
                                    "rotate 90", "--save", out, "--call", "getFile"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, picture_ + "\n");
  EXPECT_EQ(r.err, "");
  const Png png = ReadPng(out);
  EXPECT_EQ(png.w, 2);
  EXPECT_EQ(png.h, 4);
  EXPECT_EQ(png.px, kTurned);
}

TEST_F(CliRunTest, MenuClickByNameOrCaption) {
  for (const std::string item : {"r90", "Rotar 90\u00BA"}) {
    const std::string out = dir_.File("click.png");
    const RunResult r = Lienzo(
        dir_, {"--size", "4x2", "--param", "path=" + picture_, "--click", item, "--save", out});
    ASSERT_EQ(r.exitCode, 0) << item << ": " << r.err;
    EXPECT_EQ(ReadPng(out).px, kTurned) << item;
  }
  const RunResult bad = Lienzo(dir_, {"--param", "path=" + picture_, "--click", "r45"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("lienzo: click r45 failed: 5 "), std::string::npos) << bad.err;
}

TEST_F(CliRunTest, TracesAreOneLineEach) {
  const RunResult r = Lienzo(dir_, {"--param", "path=" + picture_, "--param", "debug=True",
                                    "--param", "uploadURL=http://127.0.0.1:9/up"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err,
            "[Marco Foto] (info)  file = " + picture_ +
                " /  el_host = http://127.0.0.1:9/up /  tipo =  /  pagina =  /  bDebug = True\n"
                "[Marco Foto] (info) Se muestra el archivo " +
                picture_ + "\n");
}

TEST_F(CliRunTest, AFailingStepEndsTheRun) {
  const RunResult r =
      Lienzo(dir_, {"--call", "mostrarFoto " + dir_.File("missing.jpg"), "--call", "getFile"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "lienzo: mostrarFoto failed: 53 File not found\n");
  EXPECT_EQ(r.out, "") << "no step runs after a failure";
}

TEST_F(CliRunTest, CommandLineModes) {
  RunResult r = Lienzo(dir_, {"--frobnicate"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("usage: lienzo"), std::string::npos);
  r = Lienzo(dir_, {"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("usage: lienzo"), std::string::npos);
  r = Lienzo(dir_, {"--typelib"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* s : {"_VivoraziziVudaza", "mostrarFoto", "rotation_270", "Lienzo"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
  r = Lienzo(dir_, {"--version"});
  EXPECT_EQ(r.out.rfind("lienzo ", 0), 0u);
}

TEST_F(CliRunTest, RemotePathIsDownloadedThenShownAndUploaded) {
  TestServer files = TestServer::StaticFiles(dir_.path());
  TestServer php = TestServer::PhpUpload();
  TempDir folder;
  const std::string out = dir_.File("remote.png");
  const RunResult r =
      Lienzo(dir_, {"--size", "4x2", "--folder", folder.path(), "--param",
                    "path=" + files.Url("/pic.bmp"), "--param", "uploadURL=" + php.Url("/"),
                    "--save", out, "--call", "getFile", "--call", "upload", "--call", "getFile"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string stored = folder.File("temporal.jpg");
  EXPECT_EQ(r.out, stored + "\n" + stored + "\n");
  EXPECT_EQ(ReadPng(out).px, kPicture);
  // The server's text reply replaced the download file, and is no picture.
  const std::string reply = ReadFileBytes(stored);
  EXPECT_NE(reply.find("name: temporal.jpg"), std::string::npos) << reply;
  const size_t sent = lienzo::testing::Bmp24(4, 2, kPicture).size();
  EXPECT_NE(reply.find("size: " + std::to_string(sent)), std::string::npos);
  EXPECT_NE(r.err.find("[lienzo] notification failed: 481 Invalid picture"), std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace lienzo::cli

namespace lienzo::cli {
namespace {

TEST_F(CliRunTest, ProgressLineOnATerminalWhileATransferRunsLong) {
  TestServer fault = TestServer::Fault();
  TempDir folder;
  // 25 bytes, one every 0.1 s: a transfer of about two and a half seconds.
  const std::string seen =
      LienzoOnTerminal({"--folder", folder.path(), "--call",
                        "mostrarFoto " + fault.Url("/drip?count=25&interval=0.1")});
  EXPECT_NE(seen.find("\r\x1b[K[lienzo] "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" B/s"), std::string::npos) << seen;
  // The line is taken away before the failure line (the body is no picture).
  EXPECT_NE(seen.find("\r\x1b[K[lienzo] notification failed: 481"), std::string::npos) << seen;

  // Not on a terminal: no progress line at all.
  const RunResult plain = Lienzo(dir_, {"--folder", folder.path(), "--call",
                                        "mostrarFoto " + fault.Url("/drip?count=15&interval=0.1")});
  EXPECT_EQ(plain.err, "[lienzo] notification failed: 481 Invalid picture\n");
}

}  // namespace
}  // namespace lienzo::cli
