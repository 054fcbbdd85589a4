/*
 * Picks the directory where a host keeps its download file and makes sure it exists before
 * returning its name. The default choice and a folder the user named both end in the same step,
 * which creates the missing levels and then checks the last one. The failures found on the way
 * leave as a path-access rt::Error, so callers need not test the returned name.
 */
#include "hosts/common/user_cache_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/error.h"

namespace lienzo::hosts {
namespace {

constexpr mode_t kPrivate = 0700;

[[noreturn]] void CannotUse(const std::string& folder, const std::string& why) {
  throw rt::Error(rt::err::kPathAccess,
                  "Path/File access error: cannot use the folder " + folder + " (" + why + ")");
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string HomeFromPasswd() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with `found` null when the user has no entry, so both are tested. The
  // strings of `entry` live in `buffer`, hence the copy into the returned string. An entry too
  // large for the buffer counts as no home folder.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir) {
    return {};
  }
  return found->pw_dir;
}

// Makes `folder` and whatever is missing above it, each 0700, like mkdir -p.
void MakeFolders(const std::string& folder) {
  // Starting at 1 keeps the leading slash from yielding an empty part: "/a/b" makes "/a" at 2 and
  // "/a/b" at 4.
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    // EEXIST is accepted even when a plain file has the name. In the middle of the path the next
    // mkdir then fails; at the end the S_ISDIR test below catches it.
    if (::mkdir(part.c_str(), kPrivate) == 0 || errno == EEXIST) continue;
    CannotUse(folder, std::strerror(errno));
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) CannotUse(folder, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) CannotUse(folder, "it is not a folder");
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string UserCacheFolder(const std::string& xdgCacheHome, const std::string& home) {
  // A relative XDG_CACHE_HOME is to be ignored, and so is a relative HOME: a
  // folder relative to wherever the program happens to start is no cache.
  std::string base;
  if (!xdgCacheHome.empty() && xdgCacheHome[0] == '/') {
    base = WithoutTrailingSlashes(xdgCacheHome);
  } else {
    std::string homeFolder = !home.empty() && home[0] == '/' ? home : HomeFromPasswd();
    if (homeFolder.empty() || homeFolder[0] != '/') {
      throw rt::Error(rt::err::kPathAccess,
                      "Path/File access error: no cache folder: neither XDG_CACHE_HOME nor a "
                      "home folder is set");
    }
    base = WithoutTrailingSlashes(homeFolder) + "/.cache";
  }
  // A base of "/" is emptied first, giving "/lienzo" and not "//lienzo".
  const std::string folder = (base == "/" ? std::string() : base) + "/lienzo";
  MakeFolders(folder);
  return folder;
}

std::string NamedFolder(const std::string& folder) {
  if (folder.empty()) CannotUse("\"\"", "the name is empty");
  MakeFolders(folder);
  return folder;
}

std::string UserCacheFolder() {
  return UserCacheFolder(Env("XDG_CACHE_HOME"), Env("HOME"));
}

}  // namespace lienzo::hosts
