// The real `lienzo` binary against what others put in its lines and folders:
// control characters from a server's status line or a property value reach
// the terminal only as visible escapes, and a download folder whose path
// holds "ttp" still shows the downloaded picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/hosts/cli/cli_fixture.h"

namespace lienzo::cli {
namespace {

// The first byte that a terminal would take as a control, other than the line
// ends the host writes itself; npos when there is none.
size_t FirstControl(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return i;
  }
  return std::string::npos;
}

class CliHostileTextTest : public CliTest {};

TEST_F(CliHostileTextTest, AServersStatusLineReachesTheTerminalEscaped) {
  TestServer fault = TestServer::Fault();
  // Clear the screen, retitle the window, ring the bell; then UTF-8 text.
  const std::string reason = "%1b%5b2J%1b%5d0%3bpwned%07Gone%7f%20caf%c3%a9";
  const RunResult r =
      Lienzo(dir_, {"--folder", dir_.path(), "--param", "path=" + picture_, "--param",
                    "uploadURL=" + fault.Url("/status/403?reason=" + reason), "--call", "upload"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(FirstControl(r.err), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\\x1b[2J\\x1b]0;pwned\\x07Gone\\x7f caf\xc3\xa9"), std::string::npos)
      << r.err;
}

TEST_F(CliHostileTextTest, APropertyValueReachesTheTerminalEscaped) {
  const std::string tipo = "\x1b[31mred\x9b\xc2\x9b\ttab";
  const RunResult r = Lienzo(dir_, {"--param", "debug=True", "--param", "tipo=" + tipo, "--param",
                                    "path=" + picture_, "--call", "getFile"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(FirstControl(r.err), std::string::npos) << r.err;
  // A stray byte is no UTF-8; U+009B is a C1 control.
  EXPECT_NE(r.err.find(" tipo = \\x1b[31mred\\x9b\\u009b\\x09tab "), std::string::npos) << r.err;
  EXPECT_EQ(r.out, picture_ + "\n");
}

TEST_F(CliHostileTextTest, TheDownloadShowsWhenItsFolderHoldsTtp) {
  TestServer files = TestServer::StaticFiles(dir_.path());
  const std::string folder = dir_.File("srv/http/cache");
  std::filesystem::create_directories(folder);
  const std::string out = dir_.File("shown.png");
  const RunResult r =
      Lienzo(dir_, {"--size", "4x2", "--folder", folder, "--call",
                    "mostrarFoto " + files.Url("/pic.bmp"), "--save", out, "--call", "getFile"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, folder + "/temporal.jpg\n");
  EXPECT_EQ(ReadPng(out).px, kFourByTwo);
}

}  // namespace
}  // namespace lienzo::cli
