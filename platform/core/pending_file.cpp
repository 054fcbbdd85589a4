/*
 * Writes a file out of readers' sight and then moves it over its final name in one step.
 * Construction first clears dead writers' parts from the folder, opens the folder, and creates the
 * file in it, without a name if the file system can. Writes append through a running offset.
 * Committing links an unnamed file under its part name, closes it and renames it. The folder
 * descriptor is held throughout and marks whether there is still something to remove, so
 * destroying an uncommitted file discards it.
 */
#include "platform/core/pending_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/core/error.h"
#include "platform/core/file_access.h"

namespace lienzo::rt {

namespace detail {
bool g_pendingFilesUsePartNames = false;
}  // namespace detail

namespace {

constexpr std::string_view kPartPrefix = ".lienzo-";
constexpr std::string_view kPartSuffix = ".part";
// One hex digit for each 4 bits of the 64-bit token. PartName and PartWriter must agree on this
// count, or leftovers would no longer be recognised.
constexpr size_t kTokenDigits = 16;

std::string PartName() {
  uint64_t token = 0;
  if (::getrandom(&token, sizeof token, 0) != static_cast<ssize_t>(sizeof token)) {
    static uint64_t counter = 0;
    // Used when getrandom gives no full token: the counter makes successive names in one process
    // differ, the process id those of different processes.
    token = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ ++counter;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(kPartPrefix);
  name += std::to_string(::getpid());
  name += '-';
  // Lowest digit first: a token of 0x1A gives "a1" and then fourteen zeros.
  for (size_t i = 0; i < kTokenDigits; ++i) name += kHex[(token >> (i * 4)) & 0xF];
  name += kPartSuffix;
  return name;
}

// The writer's process id of a part name; false for any other name.
bool PartWriter(std::string_view name, pid_t* pid) {
  if (!name.starts_with(kPartPrefix) || !name.ends_with(kPartSuffix)) return false;
  name.remove_prefix(kPartPrefix.size());
  name.remove_suffix(kPartSuffix.size());
  const size_t dash = name.find('-');
  // With prefix and suffix gone, "4321-" and 16 digits are 21 characters: the dash is at 4, and 21
  // - 4 - 1 = 16.
  if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != kTokenDigits)
    return false;
  int64_t value = 0;
  for (const char c : name.substr(0, dash)) {
    // The bound is tested before the multiplication, so a long run of digits cannot overflow the
    // 64-bit value.
    if (c < '0' || c > '9' || value > (int64_t{1} << 40)) return false;
    value = value * 10 + (c - '0');
  }
  for (const char c : name.substr(dash + 1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  *pid = static_cast<pid_t>(value);
  // Zero is refused because kill(0, 0) would ask about the caller's own process group, not about
  // one writer.
  return value > 0;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

size_t RemoveStaleParts(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return 0;
  size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    pid_t writer = 0;
    if (!PartWriter(entry->d_name, &writer)) continue;
    // O_NONBLOCK keeps a FIFO with a matching name from hanging the scan, and O_NOFOLLOW refuses a
    // symlink. The descriptor closes at the end of each round, which also drops a lock taken
    // below.
    const UniqueFd fd(::openat(::dirfd(dir), entry->d_name,
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) continue;
    // A live writer holds the lock; and between creating its part and
    // locking it (or between closing and renaming it) its process still
    // exists. Only a part that is neither is left over.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::kill(writer, 0) != 0 && errno == ESRCH &&
        ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
      ++removed;
  }
  ::closedir(dir);
  return removed;
}

PendingFile::PendingFile(const std::string& folder) : folder_(folder.empty() ? "." : folder) {
  RemoveStaleParts(folder_);
#ifdef O_PATH
  // O_PATH is enough for the calls relative to this descriptor and does not require read
  // permission on the folder.
  dirFd_.reset(::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
#else
  dirFd_.reset(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#endif
  if (!dirFd_) RaiseFileError(errno, err::kPathAccess, "cannot create a file in", folder_ + "/");
#ifdef O_TMPFILE
  if (!detail::g_pendingFilesUsePartNames) {
    // O_EXCL is left out because with O_TMPFILE it would forbid linking the file to a name later.
    fd_.reset(::openat(dirFd_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644));
    if (fd_) {
      unnamed_ = true;
      // Only chosen here; nothing has this name on disk until CommitAs links it.
      partPath_ = JoinPath(folder_, PartName());
      ::flock(fd_.get(), LOCK_EX | LOCK_NB);  // for the instant it has the part name
      return;
    }
    // No O_TMPFILE on this file system (EOPNOTSUPP, EISDIR, EINVAL): a part name.
  }
#endif
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = PartName();
    fd_.reset(::openat(dirFd_.get(), name.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd_) {
      ::flock(fd_.get(), LOCK_EX);
      partPath_ = JoinPath(folder_, name);
      return;
    }
    // Only a name collision is worth another token; any other error would recur. The errno is
    // saved before the folder is closed, since closing may change it.
    if (errno != EEXIST) {
      const int e = errno;
      dirFd_.reset();
      RaiseFileError(e, err::kPathAccess, "cannot create a file in", folder_ + "/");
    }
  }
  dirFd_.reset();
  Raise(err::kPathAccess,
        DescribeError(err::kPathAccess) + ": no free temporary name in '" + folder_ + "'");
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      dirFd_(std::move(other.dirFd_)),
      unnamed_(other.unnamed_),
      written_(other.written_),
      folder_(std::move(other.folder_)),
      partPath_(std::exchange(other.partPath_, std::string())) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is discarded first; just replacing the descriptors would leave its part
    // name behind.
    Abandon();
    fd_ = std::move(other.fd_);
    dirFd_ = std::move(other.dirFd_);
    unnamed_ = other.unnamed_;
    written_ = other.written_;
    folder_ = std::move(other.folder_);
    partPath_ = std::exchange(other.partPath_, std::string());
  }
  return *this;
}

PendingFile::~PendingFile() {
  Abandon();
}

void PendingFile::Abandon() noexcept {
  fd_.reset();
  if (dirFd_) {
    // An unnamed file needs no unlink, as closing its descriptor already freed it.
    if (!unnamed_ && !partPath_.empty()) ::unlinkat(dirFd_.get(), BaseName(partPath_).c_str(), 0);
    dirFd_.reset();
  }
}

void PendingFile::Write(std::span<const uint8_t> bytes) {
  if (!fd_) {
    Raise(err::kBadFileMode,
          DescribeError(err::kBadFileMode) + ": the file in '" + folder_ + "' is closed");
  }
  const IoResult put = WriteFully(fd_.get(), bytes, written_);
  // Counted even when the write failed part-way: if 4096 of 10000 bytes went out, the offset grows
  // by 4096.
  written_ += put.count;
  if (!put.ok()) RaiseFileError(put.error, err::kDeviceIo, "cannot write", partPath_);
}

bool PendingFile::SameFolderAs(const std::string& path) const {
  struct stat mine {
  }, theirs{};
  // Device and inode together identify a folder, so "a/../b" and "b" compare equal. False once the
  // folder descriptor is closed.
  return dirFd_ && ::fstat(dirFd_.get(), &mine) == 0 &&
         ::stat(ParentFolder(path).c_str(), &theirs) == 0 && mine.st_dev == theirs.st_dev &&
         mine.st_ino == theirs.st_ino;
}

void PendingFile::CommitAs(const std::string& finalPath) {
  if (!fd_) {
    Raise(err::kBadFileMode,
          DescribeError(err::kBadFileMode) + ": '" + finalPath + "' was abandoned");
  }
  if (!SameFolderAs(finalPath)) {
    Raise(err::kPathAccess,
          DescribeError(err::kPathAccess) + ": '" + finalPath + "' is not in '" + folder_ + "'");
  }
  const std::string part = BaseName(partPath_);
  if (unnamed_) {
    // Through /proc, which needs no privilege; AT_EMPTY_PATH needs one.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_.get());
    // AT_SYMLINK_FOLLOW makes linkat go through the /proc entry to the open file; without it the
    // link itself would be the source.
    bool linked = ::linkat(AT_FDCWD, self, dirFd_.get(), part.c_str(), AT_SYMLINK_FOLLOW) == 0;
#ifdef AT_EMPTY_PATH
    if (!linked) linked = ::linkat(fd_.get(), "", dirFd_.get(), part.c_str(), AT_EMPTY_PATH) == 0;
#endif
    if (!linked) {
      const int e = errno;
      Abandon();
      RaiseFileError(e, err::kPathAccess, "cannot name", finalPath);
    }
    unnamed_ = false;  // from here on it has its part name, removed on failure
  }
  // No fsync: what is protected is what readers see, which the rename decides.
  if (const int e = fd_.Close(); e != 0) {
    // Close has already given up the descriptor, so this only removes the part name. Closing
    // before the rename lets a late write error surface while the final name is still untouched.
    Abandon();
    RaiseFileError(e, err::kDeviceIo, "cannot close", finalPath);
  }
  if (::renameat(dirFd_.get(), part.c_str(), dirFd_.get(), BaseName(finalPath).c_str()) != 0) {
    const int e = errno;
    Abandon();
    RaiseFileError(e, err::kPathAccess, "cannot replace", finalPath);
  }
  partPath_.clear();
  // With the folder descriptor gone, a later Abandon, the destructor's included, finds nothing to
  // remove.
  dirFd_.reset();
}

}  // namespace lienzo::rt
