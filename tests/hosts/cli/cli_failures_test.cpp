// The headless host never lets a failure pass for success: every failure of a
// picture or a transfer is one line that names its file or address and the
// cause, and the exit code tells a script what happened.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/hosts/cli/cli_fixture.h"
#include "tests/support/certificate.h"

namespace lienzo::cli {
namespace {

constexpr const char* kTransferFailed =
    "[lienzo] notification failed: -2147220991 Download failed: ";

class CliFailuresTest : public CliTest {
 protected:
  CliFailuresTest() : CliTest(Bmp24(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0})) {}
  TempDir folder_;
};

struct FailureCase {
  const char* name;
  std::string subject;               // the positional FILE-OR-ADDRESS
  std::vector<std::string> options;  // before the subject
  std::string line;                  // the failure line, whole
  std::string file = {};             // what getFile says afterwards; empty: the subject
};

// libcurl says how long a connection attempt took ("after 0 ms"), which no
// test can know: the count reads N.
std::string WithoutTimings(std::string text) {
  for (size_t at = text.find(" after "); at != std::string::npos;
       at = text.find(" after ", at + 1)) {
    size_t end = at + 7;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > at + 7 && text.compare(end, 3, " ms") == 0) text.replace(at + 7, end - at - 7, "N");
  }
  return text;
}

// Each failure is reported on its own line, the steps after it still run
// (getFile prints the subject), and the run ends with 3.
void ExpectReported(const TempDir& dir, const FailureCase& c, const RunOptions& run = {}) {
  std::vector<std::string> args = c.options;
  args.push_back(c.subject);
  args.insert(args.end(), {"--call", "getFile"});
  const RunResult r = Lienzo(dir, args, run);
  EXPECT_EQ(r.exitCode, 3) << c.name << ": " << r.err;
  EXPECT_EQ(WithoutTimings(r.err), c.line + "\n") << c.name;
  EXPECT_EQ(r.out, (c.file.empty() ? c.subject : c.file) + "\n")
      << c.name << ": the remaining steps run";
}

TEST_F(CliFailuresTest, FailedTransfersNameTheAddressAndTheCause) {
  TestServer fault = TestServer::Fault();
  TestServer gone = TestServer::Fault();
  const std::string refused = gone.Url("/x.jpg");
  gone.Stop();
  TempDir certs;
  if (!lienzo::testing::MakeCertificate(certs, "self", "IP:127.0.0.1")) {
    GTEST_SKIP() << "openssl is not available to make a test certificate";
  }
  TestServer tls = TestServer::Fault(certs.File("self.pem"), certs.File("self.key"));
  const std::string folder = "--folder";
  const FailureCase kCases[] = {
      {"refused",
       refused,
       {folder, folder_.path()},
       kTransferFailed + refused +
           ": Couldn't connect to server: Failed to connect to 127.0.0.1 port " +
           std::to_string(gone.port()) + " after N ms: Connection refused"},
      {"certificate",
       tls.HttpsUrl("/bytes?size=10"),
       {folder, folder_.path()},
       kTransferFailed + tls.HttpsUrl("/bytes?size=10") +
           ": SSL peer certificate or SSH remote key was not OK: SSL certificate problem: "
           "self-signed certificate"},
      {"stall",
       fault.Url("/drip?count=5&interval=60"),
       {folder, folder_.path(), "--timeout", "1"},
       kTransferFailed + fault.Url("/drip?count=5&interval=60") +
           ": Timeout was reached: nothing moved for 1 s"},
      // A byte every 0.2 s never stalls, but is far below the low-speed rate:
      // the run's time-out holds it too, long before the body could end.
      {"drip",
       fault.Url("/drip?count=200&interval=0.2"),
       {folder, folder_.path(), "--timeout", "2"},
       kTransferFailed + fault.Url("/drip?count=200&interval=0.2") +
           ": Timeout was reached: fewer than 1024 bytes a second for 2 s"},
      {"404",
       fault.Url("/status/404"),
       {folder, folder_.path()},
       "[lienzo] notification failed: 481 Invalid picture: " + folder_.File("temporal.jpg") + " (" +
           fault.Url("/status/404") + " answered 404 Not Found)",
       folder_.File("temporal.jpg")},
      {"missing file",
       dir_.File("missing.jpg"),
       {folder, folder_.path()},
       "[lienzo] notification failed: 53 File not found: " + dir_.File("missing.jpg")},
  };
  for (const FailureCase& c : kCases) ExpectReported(dir_, c);
  EXPECT_NE(ReadFileBytes(folder_.File("temporal.jpg")).find("404 Not Found"), std::string::npos)
      << "an error page is stored as any response";
}

TEST_F(CliFailuresTest, UnwritableFolderNamesTheFolderAndTheReason) {
  if (!UnprivilegedCanRunLienzo()) {
    GTEST_SKIP() << "the build folder is closed to \"nobody\", who must run lienzo here";
  }
  TestServer fault = TestServer::Fault();
  // Run as an ordinary user, to whom permissions apply: the test's folder is
  // open to others, the download folder only readable.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const std::string locked = dir_.File("locked");
  ASSERT_EQ(::mkdir(locked.c_str(), 0555), 0);
  RunOptions unprivileged;
  unprivileged.unprivileged = true;
  ExpectReported(dir_,
                 {"unwritable folder",
                  fault.Url("/bytes?size=10"),
                  {"--folder", locked},
                  "[lienzo] notification failed: 75 Path/File access error: cannot create a file "
                  "in " +
                      locked + " (Permission denied)"},
                 unprivileged);
}

TEST_F(CliFailuresTest, ExitCodesTellAFailingStepFromAFailedNotification) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
  };
  const Case kCases[] = {
      {"nothing failed", {picture_, "--call", "rotate 90"}, 0},
      {"a step failed",
       {"--call", "mostrarFoto " + dir_.File("missing.bmp"), "--call", "getFile"},
       1},
      {"a step failed after a failed notification",
       {dir_.File("missing.bmp"), "--call", "frobnicate"},
       1},
      {"a notification failed", {dir_.File("missing.bmp"), "--call", "rotate 90"}, 3},
      {"bad command line", {"--size", "big"}, 2},
      {"two subjects", {picture_, picture_}, 2},
      {"unknown save format", {picture_, "--save", dir_.File("x.gif")}, 2},
  };
  for (const Case& c : kCases) {
    const RunResult r = Lienzo(dir_, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
  }
}

// The largest size the control takes cannot hold a copy of a picture (more
// than 2 GiB): the overflow says which step failed and at which size, whether
// the picture was a start-up property or a call.
TEST_F(CliFailuresTest, AnOverflowNamesTheStepAndTheSize) {
  const std::string big = "32767x32767";
  const std::string cannotCreate =
      "[lienzo] notification failed: 7 Out of memory: cannot make a 32767 x 32767 image for "
      "Picture1\n";
  const std::string overflow =
      "6 Overflow: cannot copy " + picture_ + " to the control's 32767 x 32767 pixels";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  const Case kCases[] = {
      {"start-up path",
       {"--size", big, picture_},
       3,
       cannotCreate + "[lienzo] notification failed: " + overflow + "\n"},
      {"called",
       {"--size", big, "--call", "mostrarFoto " + picture_},
       1,
       cannotCreate + "lienzo: mostrarFoto failed: " + overflow + "\n"},
  };
  for (const Case& c : kCases) {
    const RunResult r = Lienzo(dir_, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

TEST_F(CliFailuresTest, ExitCodesAreDocumented) {
  const RunResult help = Lienzo(dir_, {"--help"});
  ASSERT_EQ(help.exitCode, 0);
  for (const char* part : {"Exit status: 0 nothing failed; 1 a step failed", "2 the\ncommand line",
                           "3 every step ran, but a notification failed"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
  }
}

// What lienzo prints is the result a script asked for: when it cannot be
// written (a full disk, a closed standard output) the run fails, and nothing
// the run opens takes the closed descriptor's place.
TEST_F(CliFailuresTest, OutputThatCannotBeWrittenFailsTheRun) {
  using Stdout = RunOptions::Stdout;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Stdout to;
    std::string errStart;
  };
  const std::string cannotWrite = "75 Path/File access error: cannot write the standard output";
  const Case kCases[] = {
      {"value, full",
       {picture_, "--call", "getFile"},
       Stdout::Full,
       "lienzo: getFile failed: " + cannotWrite},
      {"value, closed",
       {picture_, "--call", "getFile"},
       Stdout::Closed,
       "lienzo: getFile failed: " + cannotWrite},
      {"picture, full",
       {picture_, "--save", "-"},
       Stdout::Full,
       "lienzo: save - failed: " + cannotWrite},
      {"picture, closed",
       {picture_, "--save", "-"},
       Stdout::Closed,
       "lienzo: save - failed: " + cannotWrite},
      {"help, full", {"--help"}, Stdout::Full, "lienzo: cannot write the standard output"},
      {"version, closed",
       {"--version"},
       Stdout::Closed,
       "lienzo: cannot write the standard output"},
      {"type library, full",
       {"--typelib"},
       Stdout::Full,
       "lienzo: cannot write the standard output"},
  };
  for (const Case& c : kCases) {
    RunOptions options;
    options.stdoutTo = c.to;
    const RunResult r = Lienzo(dir_, c.args, options);
    EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << c.name << ": " << r.err;
  }
}

}  // namespace
}  // namespace lienzo::cli
