#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/core/error.h"
#include "platform/core/file_access.h"

namespace lienzo::rt {

namespace {

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

std::string ModuleFile() {
  // The run time is linked into the module that holds the control, so the
  // module of this very function is the control's.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&AppPath), &info) != 0 && info.dli_fname &&
      info.dli_fname[0] != '\0') {
    const std::string name = info.dli_fname;
    // The main program is reported by the name it was started with, which
    // need not be a path at all.
    if (name.find('/') != std::string::npos) {
      std::string real = RealPath(name);
      if (!real.empty()) return real;
    }
  }
  return RealPath("/proc/self/exe");
}

}  // namespace

std::string AppPath() {
  const std::string file = ModuleFile();
  const size_t slash = file.find_last_of('/');
  if (file.empty() || slash == std::string::npos) {
    Raise(err::kPathAccess,
          DescribeError(err::kPathAccess) + ": the folder of the control's module cannot be found");
  }
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string ParentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace lienzo::rt
