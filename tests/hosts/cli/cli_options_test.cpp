/*
 * Checks the command-line parser, the site that takes message boxes, failures and progress, and
 * the progress line by calling them directly, without starting the binary. A parse result carries
 * the options, or no options and an error text, so the tests look at the options before they read
 * them. Options keep properties and steps in two separate lists. For progress, a report goes
 * through the site into the line, which writes to a temporary file; a helper reads that file back
 * from its start. The tests share no state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/cli/cli_options.h"
#include "hosts/cli/cli_site.h"
#include "hosts/cli/progress_line.h"
#include "lienzo/error.h"

namespace lienzo::cli {
namespace {

// The first blank after --call ends the method's name and the rest is one argument, blanks
// included: "mostrarFoto /photos/my lake.jpg" gives "mostrarFoto" and "/photos/my lake.jpg". Steps
// of different kinds stay in one list, because a save must see the picture as the steps before it
// left it.
TEST(CliOptions, StepsKeepTheirOrderAndArguments) {
  const auto r = ParseOptions({"--size", "640x480", "--param", "path=/a b.jpg", "--param",
                               "debug=True", "--call", "mostrarFoto /photos/my lake.jpg", "--click",
                               "Rotar 90\u00BA", "--save", "out.png", "--call", "getFile",
                               "--properties-first", "--folder", "/tmp/f"});
  ASSERT_TRUE(r.options) << r.error;
  const Options& o = *r.options;
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);
  EXPECT_TRUE(o.propertiesFirst);
  EXPECT_EQ(o.folder, "/tmp/f");
  ASSERT_EQ(o.params.size(), 2u);
  EXPECT_EQ(o.params[0].first, "path");
  EXPECT_EQ(o.params[0].second, "/a b.jpg");
  // Two calls, one click and one save make four; --param, --size, --folder and --properties-first
  // add no step wherever they stand.
  ASSERT_EQ(o.steps.size(), 4u);
  EXPECT_EQ(o.steps[0].method, "mostrarFoto");
  EXPECT_TRUE(o.steps[0].hasArgument);
  EXPECT_EQ(o.steps[0].argument, "/photos/my lake.jpg");
  EXPECT_EQ(o.steps[1].kind, Step::Kind::Click);
  EXPECT_EQ(o.steps[1].target, "Rotar 90\u00BA");
  EXPECT_EQ(o.steps[2].kind, Step::Kind::Save);
  EXPECT_EQ(o.steps[3].method, "getFile");
  EXPECT_FALSE(o.steps[3].hasArgument);
}

TEST(CliOptions, DefaultsAndModes) {
  auto r = ParseOptions({});
  ASSERT_TRUE(r.options);
  EXPECT_EQ(r.options->width, 333);
  EXPECT_EQ(r.options->height, 255);
  EXPECT_EQ(ParseOptions({"--typelib"}).options->mode, Options::Mode::Typelib);
  EXPECT_EQ(ParseOptions({"--help"}).options->mode, Options::Mode::Help);
  EXPECT_EQ(ParseOptions({"--version"}).options->mode, Options::Mode::Version);
  // An argument may itself end in blanks: they belong to it.
  r = ParseOptions({"--call", "rotate 90 "});
  EXPECT_EQ(r.options->steps[0].argument, "90 ");
}

TEST(CliOptions, BadCommandLinesAreRefused) {
  // Several entries sit just past a limit that another test accepts: 86401 seconds against 86400,
  // 1025 threads against 1024. The save names show that the extension comes from the end of the
  // last path component: "dir.png/out" has none, and "out.png.txt" counts as txt.
  const std::vector<std::vector<std::string>> bad = {
      {"--size"},
      {"--size", "12"},
      {"--size", "x3"},
      {"--size", "40000x2"},
      {"--size", "-1x2"},
      {"--param", "novalue"},
      {"--param", "=v"},
      {"--call"},
      {"--call", ""},
      {"--call", " lead"},
      {"--click"},
      {"--save"},
      {"--frobnicate"},
      {"--typelib", "--help"},
      {"--folder", ""},
      {"a.jpg", "b.jpg"},  // one subject at most
      {"--save", "out.gif"},
      {"--save", "out"},
      {"--save", "dir.png/out"},
      {"--save", "out.png.txt"},
      {"--timeout"},
      {"--timeout", "0"},
      {"--timeout", "1.5"},
      {"--timeout", "86401"},
      {"--connect-timeout", "-3"},
      {"--connect-timeout", "x"},
      {"--threads"},
      {"--threads", "0"},
      {"--threads", "-2"},
      {"--threads", "1025"},
      {"--threads", "2.5"},
  };
  for (const auto& args : bad) {
    const auto r = ParseOptions(args);
    EXPECT_FALSE(r.options) << args[0] << (args.size() > 1 ? " " + args[1] : "");
    EXPECT_FALSE(r.error.empty());
  }
  // The modes that stand alone say so when other arguments come with them.
  for (const char* mode : {"--help", "-h", "--version", "--typelib"}) {
    // The mode comes last here, so it must be refused for what was given before it as well;
    // --typelib with --help above covers two modes together.
    const auto r = ParseOptions({"--size", "10x10", mode});
    EXPECT_FALSE(r.options) << mode;
    EXPECT_EQ(r.error, std::string(mode) + " stands alone: give it without other arguments");
  }
}

TEST(CliOptions, TheSubjectIsThePathProperty) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> params;
  };
  const Case kCases[] = {
      {{"/photos/lake.jpg"}, {{"path", "/photos/lake.jpg"}}},
      {{"--size", "4x2", "http://127.0.0.1:8/x.jpg", "--call", "getFile"},
       {{"path", "http://127.0.0.1:8/x.jpg"}}},
      // In the order given, like --param itself: a later path wins in the bag.
      {{"--param", "debug=True", "a.jpg", "--param", "path=b.jpg"},
       {{"debug", "True"}, {"path", "a.jpg"}, {"path", "b.jpg"}}},
      // After --, a name that starts with a dash is the subject too.
      {{"--", "-odd.png"}, {{"path", "-odd.png"}}},
  };
  for (const Case& c : kCases) {
    const auto r = ParseOptions(c.args);
    ASSERT_TRUE(r.options) << r.error;
    // Comparing whole lists of pairs checks the order and the repeated names too: both "path"
    // entries must survive parsing, not just the winning one.
    EXPECT_EQ(r.options->params, c.params) << c.args[0];
  }
  EXPECT_EQ(ParseOptions({"x.jpg", "--call", "getFile"}).options->steps.size(), 1u);
}

TEST(CliOptions, SaveFormatsByExtensionAndTimeOuts) {
  using hosts::SnapshotFormat;
  const struct {
    const char* name;
    SnapshotFormat format;
  } kCases[] = {
      {"a.png", SnapshotFormat::Png},   {"A.PNG", SnapshotFormat::Png},
      {"-", SnapshotFormat::Png},       {"x/b.jpg", SnapshotFormat::Jpeg},
      {"b.JPEG", SnapshotFormat::Jpeg}, {"c.bmp", SnapshotFormat::Bmp},
      {"d.webp", SnapshotFormat::Webp}, {"./e.f.WebP", SnapshotFormat::Webp},
  };
  for (const auto& c : kCases) {
    const auto r = ParseOptions({"--save", c.name});
    ASSERT_TRUE(r.options) << c.name << ": " << r.error;
    EXPECT_EQ(r.options->steps[0].format, c.format) << c.name;
    // The target stays as typed, capitals and "./" included; letter case is ignored just for
    // choosing the format.
    EXPECT_EQ(r.options->steps[0].target, c.name);
  }
  const auto r = ParseOptions({"--timeout", "5", "--connect-timeout", "86400"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->timeoutSeconds, 5);
  EXPECT_EQ(r.options->connectTimeoutSeconds, 86400);
  // Without the option the value tests false. As "0" is refused for both --timeout and --threads,
  // a number that was given cannot be mistaken for this.
  EXPECT_FALSE(ParseOptions({}).options->timeoutSeconds);
  for (const char* n : {"1", "2", "1024"}) {
    const auto t = ParseOptions({"--threads", n});
    ASSERT_TRUE(t.options) << t.error;
    EXPECT_EQ(t.options->threads, std::atoi(n));
  }
  EXPECT_FALSE(ParseOptions({}).options->threads);
}

// U+00BA and U+00B0 look alike and are easily typed for one another, so they match. U+00B1 shares
// their first UTF-8 byte, C2, and must still differ: a comparison that skipped the second byte
// would pass it.
TEST(CliSite, CaptionsMatchWithTheOrdinalOrTheDegreeSign) {
  EXPECT_TRUE(SameCaption("Rotar 90\u00BA", "Rotar 90\u00BA"));
  EXPECT_TRUE(SameCaption("Rotar 90\u00BA", "Rotar 90\u00B0"));
  EXPECT_FALSE(SameCaption("Rotar 90\u00BA", "Rotar 90"));
  EXPECT_FALSE(SameCaption("Rotar 90\u00BA", "Rotar 180\u00B0"));
  EXPECT_FALSE(SameCaption("Rotar 90\u00BA", "Rotar 90\u00B1"));
  EXPECT_FALSE(SameCaption("Flip Horizontal", "flip horizontal"));
}

// The rate is the average over the whole time, and the time left is the remainder divided by it.
// In the first case 1536 KiB in 3 s is 512 KiB/s, and the other 2560 KiB need 5 s; 37.5% is cut to
// 37%. Once more has moved than expected, as with 5000 of 4000, the total, percentage and time
// left are dropped.
TEST(ProgressLine, TotalPercentageAndTimeLeftWhenTheSizeIsKnown) {
  const struct {
    int64_t moved, expected;
    double seconds;
    const char* line;
  } kCases[] = {
      {1536 * 1024, 4096 * 1024, 3.0, "1.5 MiB of 4.0 MiB  37%  512.0 KiB/s  0:05 left"},
      {100, 0, 2.0, "100 B  50 B/s"},              // no size announced
      {5000, 4000, 1.0, "4.9 KiB  4.9 KiB/s"},     // one transfer of unknown size
      {0, 1000, 1.0, "0 B of 1000 B  0%  0 B/s"},  // nothing moved yet: no time left
      {10, 7210, 1.0, "10 B of 7.0 KiB  0%  10 B/s  12:00 left"},
      {1, 3601, 1.0, "1 B of 3.5 KiB  0%  1 B/s  1:00:00 left"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ProgressLine::Describe(c.moved, c.expected, c.seconds), c.line);
  }
}

// Returns everything written since the file was made, not just the newest part, so callers compare
// with an accumulated text. The flush comes first to push out buffered output.
std::string ReadBack(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

// At 1250 ms, 250 ms after the last drawing, 3072 bytes over 1.25 s give 2.4 KiB/s. The upload's
// clock starts at 1300 ms, so at 2400 ms its 50 bytes over 1.1 s give 45 B/s; counted from zero
// they would give 20.
TEST(ProgressLine, TheSitesReportsDrawTheLineOnceATransferHasRunASecond) {
  using Clock = ProgressLine::Clock;
  using Ms = std::chrono::milliseconds;
  constexpr auto kDown = rt::TransferDirection::Download, kUp = rt::TransferDirection::Upload;
  const struct Step {
    int atMs;
    rt::TransferDirection direction;
    int64_t bytes, total;
    const char* drawn;  // what this report adds to the terminal; "" for nothing
  } kSteps[] = {
      {0, kDown, 0, 4096, ""},       // starts the clock
      {500, kDown, 1024, 4096, ""},  // not a second yet
      {1000, kDown, 2048, 4096, "\r\x1b[K[lienzo] 2.0 KiB of 4.0 KiB  50%  2.0 KiB/s  0:01 left"},
      {1100, kDown, 3072, 4096, ""},  // at most five lines a second
      {1250, kDown, 3072, 0, "\r\x1b[K[lienzo] 3.0 KiB  2.4 KiB/s"},
      {1300, kUp, 10, 100, ""},  // the other direction starts anew
      {2400, kUp, 50, 100, "\r\x1b[K[lienzo] 50 B of 100 B  50%  45 B/s  0:01 left"},
  };
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  Clock::time_point now{};
  // The clock reads a variable that the loop sets, which makes rates and pauses exact without
  // sleeping.
  ProgressLine line(sink, true, [&] { return now; });
  // The callback holds a reference to the line, so the line is declared first and outlives the
  // site.
  CliSite reporting(sink, {}, [&line](const rt::TransferProgress& p) { line.Report(p); });
  std::string expected;
  for (const Step& step : kSteps) {
    now = Clock::time_point{} + Ms(step.atMs);
    rt::TransferProgress p;
    p.direction = step.direction;
    p.bytes = step.bytes;
    p.total = step.total;
    reporting.ReportProgress(p);
    expected += step.drawn;
    EXPECT_EQ(ReadBack(sink), expected) << "at " << step.atMs << " ms";
    // C requires a repositioning between reading and writing the same stream, unless the read met
    // the end of the file; this also puts the next drawing after the earlier ones.
    std::fseek(sink, 0, SEEK_END);
  }
  line.Done();
  EXPECT_EQ(ReadBack(sink), expected + "\r\x1b[K") << "Done takes the line away";
  std::fclose(sink);
}

// The kind of box decides: an information box leaves the count alone, while a critical box and a
// reported error add one each to the same counter.
TEST(CliSite, ErrorBoxesAndReportedFailuresAreCounted) {
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  CliSite site(sink);
  EXPECT_EQ(site.ShowMessageBox("Se muestra", "Marco Foto", rt::vbInformation), rt::vbOK);
  EXPECT_EQ(site.failures(), 0) << "a trace is no failure";
  site.ShowMessageBox("Error translating image!", "Error", rt::vbCritical);
  EXPECT_EQ(site.failures(), 1);
  site.ReportFailure(rt::Error(53, "File not found: /x.jpg"));
  EXPECT_EQ(site.failures(), 2);
  std::fclose(sink);
}

// A CR LF pair is one break and gives one " / ", as a lone LF does. Blanks of the text itself
// stay, hence the two before "el_host": one from the separator, one its own.
TEST(CliSite, MessagesAreOneLine) {
  EXPECT_EQ(OneLine("a\r\nb\r\nc"), "a / b / c");
  EXPECT_EQ(OneLine(" file = x\r\n el_host = "), " file = x /  el_host = ");
  EXPECT_EQ(OneLine("lone\nfeed"), "lone / feed");
}

}  // namespace
}  // namespace lienzo::cli
