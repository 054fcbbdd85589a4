// lienzo: the headless host of the image control, driven like a page script.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "hosts/cli/cli_host.h"
#include "hosts/cli/cli_options.h"
#include "hosts/cli/cli_site.h"
#include "platform/runtime/automation/type_library.h"
#include "resources/lienzo_typelib.h"

int main(int argc, char** argv) {
  // Numbers in traces follow the user's locale, as the control's run time expects.
  std::setlocale(LC_ALL, "");
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto parsed = lienzo::cli::ParseOptions(args);
  if (!parsed.options) {
    std::fprintf(stderr, "lienzo: %s\n%s", lienzo::cli::OneLine(parsed.error).c_str(),
                 lienzo::cli::kUsage);
    return lienzo::cli::kExitUsage;
  }
  const auto& o = *parsed.options;
  switch (o.mode) {
    case lienzo::cli::Options::Mode::Help:
      std::fputs(lienzo::cli::kUsage, stdout);
      std::fputs(lienzo::cli::kHelp, stdout);
      return 0;
    case lienzo::cli::Options::Mode::Version:
      std::puts("lienzo " LIENZO_VERSION);
      return 0;
    case lienzo::cli::Options::Mode::Typelib:
      std::fputs(lienzo::rt::PrintIdl(lienzo::rt::LienzoTypeLibrary()).c_str(), stdout);
      return 0;
    case lienzo::cli::Options::Mode::Run:
      break;
  }
  return lienzo::cli::RunHost(o, stdout, stderr);
}
