/*
 * Checks how the per-user cache folder is chosen from an XDG cache path and a home path, and how
 * it is made on disk. Each case works in a fresh temporary folder and passes paths inside it to
 * UserCacheFolder, so the user's real cache is not involved. The returned path is compared with
 * the expected one, and ModeOf then reads the type and permissions from the file system. A file
 * standing where a folder is needed has to surface as an rt::Error.
 */
#include "hosts/common/user_cache_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/core/error.h"
#include "tests/support/temp_dir.h"

namespace lienzo::hosts {
namespace {

using lienzo::testing::TempDir;
using lienzo::testing::WriteFileBytes;

// Gives 0 when stat fails, so a missing folder fails the S_ISDIR check. The result carries the
// file type as well as the permissions, hence the 07777 mask in the comparisons.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

TEST(UserCacheFolder, ChoosesXdgCacheHomeElseTheHomeCacheAndMakesThemPrivate) {
  struct Case {
    const char* name;
    const char* xdg;  // relative to the test's folder when it starts with '@'
    const char* home;
    const char* expected;     // below the test's folder
    const char* alsoPrivate;  // a parent folder made on the way, or ""
  };
  const Case kCases[] = {
      {"xdg", "@/xdg/cache", "@/home", "/xdg/cache/lienzo", "/xdg/cache"},
      {"xdg with trailing slash", "@/x/", "@/home", "/x/lienzo", "/x"},
      {"no xdg", "", "@/home", "/home/.cache/lienzo", "/home/.cache"},
      {"relative xdg is ignored", "cache", "@/home", "/home/.cache/lienzo", "/home/.cache"},
  };
  for (const Case& c : kCases) {
    TempDir root;
    auto place = [&](const char* v) {
      // "@/x/" becomes the temporary folder plus "/x/", while "cache" and "" pass through
      // unchanged and stay relative or empty.
      return v[0] == '@' ? root.path() + (v + 1) : std::string(v);
    };
    const std::string folder = UserCacheFolder(place(c.xdg), place(c.home));
    EXPECT_EQ(folder, root.path() + c.expected) << c.name;
    EXPECT_TRUE(S_ISDIR(ModeOf(folder))) << c.name;
    EXPECT_EQ(ModeOf(folder) & 07777, 0700u) << c.name;
    if (*c.alsoPrivate) {
      EXPECT_EQ(ModeOf(root.path() + c.alsoPrivate) & 07777, 0700u) << c.name;
    }
  }
}

TEST(UserCacheFolder, AnExistingFolderIsUsedAsItIs) {
  TempDir root;
  const std::string folder = root.File("lienzo");
  // 0750 differs from the 0700 that new folders get, so a changed mode would show. mkdir applies
  // the umask, so the umask must leave these bits alone, as 022 does.
  ASSERT_EQ(::mkdir(folder.c_str(), 0750), 0);
  EXPECT_EQ(UserCacheFolder(root.path(), ""), folder);
  EXPECT_EQ(ModeOf(folder) & 07777, 0750u);
}

TEST(UserCacheFolder, AFileInTheWayIsAnErrorNamingTheFolder) {
  TempDir root;
  WriteFileBytes(root.File("lienzo"), "not a folder");
  try {
    UserCacheFolder(root.path(), "");
    FAIL() << "a file is no folder";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.number(), rt::err::kPathAccess);
    EXPECT_EQ(e.description(), "Path/File access error: cannot use the folder " +
                                   root.File("lienzo") + " (it is not a folder)");
  }
  // The same when a folder on the way is a file.
  try {
    UserCacheFolder(root.File("lienzo") + "/below", "");
    FAIL() << "a file is no folder";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.number(), rt::err::kPathAccess);
    // The message names the whole folder that was wanted, not the file that blocks it; the
    // bracketed part is the system's text for ENOTDIR.
    EXPECT_NE(e.description().find(root.File("lienzo") + "/below/lienzo (Not a directory)"),
              std::string::npos)
        << e.description();
  }
}

}  // namespace
}  // namespace lienzo::hosts
