// lienzo: the headless host of the image control, driven like a page script.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/cli/cli_host.h"
#include "hosts/cli/cli_options.h"
#include "hosts/cli/cli_site.h"
#include "platform/runtime/automation/type_library.h"
#include "resources/lienzo_typelib.h"

namespace {

// A standard descriptor the caller closed would go to the next file or socket
// the run opens (libcurl's first socket pair takes it), and the picture or the
// value meant for the caller would land there as if written. Held by a
// read-only /dev/null, it fails every write instead.
void HoldClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", O_RDONLY);
  }
}

// Output that never reached the caller is a failure, not a success.
int Printed(const char* text) {
  errno = 0;
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "lienzo: cannot write the standard output (%s)\n",
               std::strerror(errno != 0 ? errno : EIO));
  return lienzo::cli::kExitStepFailed;
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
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
      return Printed((std::string(lienzo::cli::kUsage) + lienzo::cli::kHelp).c_str());
    case lienzo::cli::Options::Mode::Version:
      return Printed("lienzo " LIENZO_VERSION "\n");
    case lienzo::cli::Options::Mode::Typelib:
      return Printed(lienzo::rt::PrintIdl(lienzo::LienzoTypeLibrary()).c_str());
    case lienzo::cli::Options::Mode::Run:
      break;
  }
  return lienzo::cli::RunHost(o, stdout, stderr);
}
