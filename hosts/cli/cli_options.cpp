/*
 * Turns the command-line words into the options the host runs with, and holds the usage and help
 * texts. ParseOptions walks the words once, left to right: properties and steps are appended in
 * the order given, while a repeated single-value option overwrites the earlier one. Numbers go
 * through small parsers that check the text before converting it and store a value only once it is
 * in range. The first bad word ends the walk, and the result then carries a message instead of the
 * options read so far.
 */
#include "hosts/cli/cli_options.h"

#include <cerrno>
#include <cstdlib>

namespace lienzo::cli {

const char* const kUsage =
    "usage: lienzo [OPTION]... [FILE-OR-ADDRESS] [STEP]...\n"
    "  options: [--size WxH] [--folder DIR] [--properties-first] [--param KEY=VALUE]...\n"
    "           [--timeout SECONDS] [--connect-timeout SECONDS] [--threads N]\n"
    "  steps:   [--call 'METHOD [ARGUMENT]'] [--click ITEM] [--save FILE] ...\n"
    "       lienzo --typelib\n"
    "       lienzo --help | --version\n";

// The ranges quoted here are plain text: the checks in the parsers below and their error messages
// must be changed along with them.
const char* const kHelp =
    "\n"
    "Runs the Lienzo image control with no window, driven like a page script.\n"
    "\n"
    "  FILE-OR-ADDRESS          the picture to show, short for --param path=FILE-OR-ADDRESS\n"
    "  --size WxH               the control's inner size in pixels (default 333x255)\n"
    "  --folder DIR             where the download file temporal.jpg goes (default\n"
    "                           $XDG_CACHE_HOME/lienzo, else ~/.cache/lienzo); made,\n"
    "                           mode 0700, when missing\n"
    "  --properties-first       deliver the start-up properties before the first size\n"
    "  --param KEY=VALUE        a start-up property: path, uploadURL, debug, tipo, pagina\n"
    "  --timeout SECONDS        end a transfer on which nothing moved, or fewer than\n"
    "                           1024 bytes a second, for this long (60)\n"
    "  --connect-timeout SECONDS  give up connecting after this long (30)\n"
    "  --threads N              decode a picture on at most N threads, 1 to 1024\n"
    "                           (default: one per core)\n"
    "  --call 'METHOD [ARG]'    rotate 90|180|270|horizontal|vertical, mostrarFoto PATH,\n"
    "                           upload, uploadAsShown, getFile\n"
    "  --click ITEM             choose a context-menu item by name or caption (\"Rotar "
    "90\xC2\xBA\",\n"
    "                           the degree sign \xC2\xB0 works too)\n"
    "  --save FILE              save what is shown: .png, .jpg/.jpeg, .bmp, .webp; - for\n"
    "                           PNG on standard output\n"
    "\n"
    "Exit status: 0 nothing failed; 1 a step failed (no further step runs); 2 the\n"
    "command line is bad; 3 every step ran, but a notification failed (a picture\n"
    "that could not be shown, a transfer that failed) or an error message was shown.\n";

namespace {

// Accepts digits only, so the signs, leading blanks and trailing text that strtol would tolerate
// are refused. Zero is a valid dimension.
bool ParseDimension(const std::string& text, int32_t* out) {
  // The length cap keeps strtol from overflowing, so errno needs no look. It counts leading zeros:
  // "00333" gives 333, but "000333" is refused.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v > 32767) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Splits at the first lower-case x. "333x255" gives 333 and 255; "1x2x3" fails because "2x3" is
// not all digits, and "x255" because its width is empty. The width may already be stored when the
// height fails, which is harmless as the caller then drops the options.
bool ParseSize(const std::string& text, int32_t* w, int32_t* h) {
  const size_t x = text.find('x');
  return x != std::string::npos && ParseDimension(text.substr(0, x), w) &&
         ParseDimension(text.substr(x + 1), h);
}

// Whole seconds, 1 to 86400: what the transfer component accepts.
bool ParseSeconds(const std::string& text, std::optional<int32_t>* out) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  // Zero has to be refused: the host passes 0 for a timeout that was not given, so the two could
  // not be told apart.
  if (v < 1 || v > 86400) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// A thread count, 1 to 1024.
bool ParseThreads(const std::string& text, std::optional<int32_t>* out) {
  // Four digits are enough for 1024; 9999 still converts and is then stopped by the range check.
  if (text.empty() || text.size() > 4) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < 1 || v > 1024) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  Options o;
  ParseResult bad;
  auto fail = [&bad](std::string why) {
    bad.error = std::move(why);
    return bad;
  };
  // These words count only as the sole argument. Any other single word falls through to the loop.
  if (args.size() == 1) {
    if (args[0] == "--help" || args[0] == "-h")
      o.mode = Options::Mode::Help;
    else if (args[0] == "--version")
      o.mode = Options::Mode::Version;
    else if (args[0] == "--typelib")
      o.mode = Options::Mode::Typelib;
    if (o.mode != Options::Mode::Run) return ParseResult{o, {}};
  }
  bool subjectGiven = false;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next word as it stands, even one with a leading dash: "--folder --size" names a
    // folder "--size". Moving i on keeps the loop from reading that word again, while a still
    // refers to the option itself.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string v;
    // An empty word counts as the picture too, but a lone "-" does not: it ends up as an unknown
    // option.
    if (optionsEnded || a.empty() || a[0] != '-') {
      // The subject, as such tools take it: the picture to show.
      if (subjectGiven) return fail("one picture at most, not also \"" + a + "\"");
      subjectGiven = true;
      o.params.emplace_back("path", a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "--size") {
      if (!value(&v) || !ParseSize(v, &o.width, &o.height))
        return fail("--size needs WxH in pixels (0 to 32767 each)");
    } else if (a == "--folder") {
      if (!value(&v) || v.empty()) return fail("--folder needs a folder");
      o.folder = v;
    } else if (a == "--properties-first") {
      o.propertiesFirst = true;
    } else if (a == "--param") {
      // Only the first equals sign splits: "path=a=b.jpg" gives the value "a=b.jpg". "debug=" is
      // accepted with an empty value, and a missing word is refused like one without the sign.
      const size_t eq = value(&v) ? v.find('=') : std::string::npos;
      if (eq == std::string::npos || eq == 0) return fail("--param needs KEY=VALUE");
      o.params.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--timeout") {
      if (!value(&v) || !ParseSeconds(v, &o.timeoutSeconds))
        return fail("--timeout needs whole seconds, 1 to 86400");
    } else if (a == "--connect-timeout") {
      if (!value(&v) || !ParseSeconds(v, &o.connectTimeoutSeconds))
        return fail("--connect-timeout needs whole seconds, 1 to 86400");
    } else if (a == "--threads") {
      if (!value(&v) || !ParseThreads(v, &o.threads))
        return fail("--threads needs a whole number, 1 to 1024");
    } else if (a == "--call") {
      if (!value(&v) || v.empty() || v[0] == ' ') return fail("--call needs 'METHOD [ARGUMENT]'");
      Step s;
      // Everything after the first blank is one argument, further blanks included. "rotate " has
      // an empty argument, whereas "rotate" has none.
      const size_t blank = v.find(' ');
      s.method = v.substr(0, blank);
      if (blank != std::string::npos) {
        s.hasArgument = true;
        s.argument = v.substr(blank + 1);
      }
      o.steps.push_back(std::move(s));
    } else if (a == "--click") {
      if (!value(&v) || v.empty()) return fail("--click needs a menu item");
      Step s;
      s.kind = Step::Kind::Click;
      s.target = v;
      o.steps.push_back(std::move(s));
    } else if (a == "--save") {
      if (!value(&v) || v.empty()) return fail("--save needs a file name");
      // Settling the format here refuses an unsupported file name before any step has run.
      const std::optional<hosts::SnapshotFormat> format = hosts::SnapshotFormatFor(v);
      if (!format) {
        return fail(
            "--save writes .png, .jpg, .jpeg, .bmp or .webp files (or - for PNG on "
            "standard output), not \"" +
            v + "\"");
      }
      Step s;
      s.kind = Step::Kind::Save;
      s.target = v;
      s.format = *format;
      o.steps.push_back(std::move(s));
    } else if (a == "--help" || a == "-h" || a == "--version" || a == "--typelib") {
      // Reached when one of these words is not alone, even beside another of them.
      return fail(a + " stands alone: give it without other arguments");
    } else {
      return fail("unknown option " + a);
    }
  }
  // An empty command line also ends here, as valid options with no picture and no steps.
  return ParseResult{o, {}};
}

}  // namespace lienzo::cli
