#include "hosts/cli/cli_options.h"

#include <cerrno>
#include <cstdlib>

namespace lienzo::cli {

const char* const kUsage =
    "usage: lienzo [--size WxH] [--folder DIR] [--properties-first] [--param KEY=VALUE]...\n"
    "              [--call 'METHOD [ARGUMENT]'] [--click ITEM] [--save FILE.png] ...\n"
    "       lienzo --typelib\n"
    "       lienzo --help | --version\n";

namespace {

bool ParseDimension(const std::string& text, int32_t* out) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v > 32767) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool ParseSize(const std::string& text, int32_t* w, int32_t* h) {
  const size_t x = text.find('x');
  return x != std::string::npos && ParseDimension(text.substr(0, x), w) &&
         ParseDimension(text.substr(x + 1), h);
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  Options o;
  ParseResult bad;
  auto fail = [&bad](std::string why) {
    bad.error = std::move(why);
    return bad;
  };
  if (args.size() == 1) {
    if (args[0] == "--help" || args[0] == "-h")
      o.mode = Options::Mode::Help;
    else if (args[0] == "--version")
      o.mode = Options::Mode::Version;
    else if (args[0] == "--typelib")
      o.mode = Options::Mode::Typelib;
    if (o.mode != Options::Mode::Run) return ParseResult{o, {}};
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--size") {
      if (!value(&v) || !ParseSize(v, &o.width, &o.height))
        return fail("--size needs WxH in pixels (0 to 32767 each)");
    } else if (a == "--folder") {
      if (!value(&v) || v.empty()) return fail("--folder needs a folder");
      o.folder = v;
    } else if (a == "--properties-first") {
      o.propertiesFirst = true;
    } else if (a == "--param") {
      const size_t eq = value(&v) ? v.find('=') : std::string::npos;
      if (eq == std::string::npos || eq == 0) return fail("--param needs KEY=VALUE");
      o.params.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--call") {
      if (!value(&v) || v.empty() || v[0] == ' ') return fail("--call needs 'METHOD [ARGUMENT]'");
      Step s;
      const size_t blank = v.find(' ');
      s.method = v.substr(0, blank);
      if (blank != std::string::npos) {
        s.hasArgument = true;
        s.argument = v.substr(blank + 1);
      }
      o.steps.push_back(std::move(s));
    } else if (a == "--click") {
      if (!value(&v) || v.empty()) return fail("--click needs a menu item");
      o.steps.push_back(Step{Step::Kind::Click, {}, false, {}, v});
    } else if (a == "--save") {
      if (!value(&v) || v.empty()) return fail("--save needs a file name");
      o.steps.push_back(Step{Step::Kind::Save, {}, false, {}, v});
    } else {
      return fail("unknown option " + a);
    }
  }
  return ParseResult{o, {}};
}

}  // namespace lienzo::cli
