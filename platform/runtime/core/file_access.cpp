/*
 * Reads and writes files through POSIX descriptors and turns failed calls into run-time errors
 * that name the path. BinaryFile owns one descriptor, and its reads and writes continue from the
 * position the descriptor keeps. AtomicFileWriter owns a PendingFile instead: Write adds bytes to
 * it, and Commit gives it the final name. Destroying a writer that was not committed abandons its
 * bytes. Interrupted reads and writes are retried, and short ones continue where they stopped.
 */
#include "platform/runtime/core/file_access.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/runtime/core/error.h"
#include "platform/runtime/core/pending_file.h"

namespace lienzo::rt {

namespace {

// Works on the text alone: "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/", so the
// result is never empty for a path that names a file.
std::string ParentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Takes errno as a value, read at the call, so library calls made while the message is built
// cannot change it.
[[noreturn]] void RaiseErrno(int e, int32_t fallback, const std::string& what,
                             const std::string& path) {
  RaiseFileError(e, fallback, what, path);
}

void WriteAll(int fd, std::span<const uint8_t> bytes, const std::string& path) {
  size_t done = 0;
  // write() may take fewer bytes than it was given, so the loop goes on from what was accepted.
  // After an error, the bytes already accepted stay in the file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno, err::kDeviceIo, "cannot write", path);
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// The number picks the standard text that opens the message, and strerror(e) closes it with the
// system's reason. The root "/" keeps its slash, as nothing would be left to show without it.
void RaiseFileError(int e, int32_t fallback, const std::string& what, const std::string& path) {
  const int32_t number = ErrnoNumber(e, fallback);
  // A folder is named without the separator that marks it as one.
  const std::string shown =
      path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
  Raise(number, DescribeError(number) + ": " + what + " " + shown + " (" + std::strerror(e) + ")");
}

// --- BinaryFile -------------------------------------------------------------

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      writable_(other.writable_),
      path_(std::move(other.path_)) {}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
  // Moving a file onto itself must not close its descriptor. Otherwise the one held here is closed
  // first, or it would leak, and other is left closed.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    writable_ = other.writable_;
    path_ = std::move(other.path_);
  }
  return *this;
}

// A destructor cannot report a failing close, so a writer that needs to know calls Close() first.
BinaryFile::~BinaryFile() {
  if (fd_ >= 0) ::close(fd_);
}

BinaryFile BinaryFile::OpenRead(const std::string& path, bool followSymlinks) {
  // O_NONBLOCK, so that opening a FIFO returns at once instead of waiting for
  // a writer; it is refused below, and regular files read as ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                                          (followSymlinks ? 0 : O_NOFOLLOW));
  if (fd < 0) RaiseErrno(errno, err::kPathAccess, "cannot open", path);
  // From here file owns the descriptor, so each error raised below closes it on the way out.
  BinaryFile file(fd, path, false);
  struct stat st {};
  if (::fstat(fd, &st) != 0) RaiseErrno(errno, err::kPathAccess, "cannot open", path);
  // open() accepts a folder for reading; it is no file.
  if (S_ISDIR(st.st_mode)) RaiseErrno(EISDIR, err::kPathAccess, "cannot open", path);
  // The check uses fstat on the open descriptor, not the path, so it judges the very file that
  // will be read.
  if (!S_ISREG(st.st_mode)) {
    Raise(err::kPathAccess, DescribeError(err::kPathAccess) + ": " + path +
                                " is not a regular file (a pipe, a device or a socket)");
  }
  // O_NONBLOCK was wanted only for the open. A failure here is ignored, since the flag does not
  // matter for regular files.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

BinaryFile BinaryFile::OpenWrite(const std::string& path) {
  // O_TRUNC empties an existing file at once, before the first Write, so its old content is lost
  // even if nothing is written. The process's umask may narrow the 0644 permissions.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) RaiseErrno(errno, err::kPathAccess, "cannot open for writing", path);
  return BinaryFile(fd, path, true);
}

// A default-constructed, closed or moved-from file has fd_ at -1 and fails here with error 52,
// before any system call is made.
void BinaryFile::RequireOpen() const {
  if (fd_ < 0) {
    Raise(err::kBadFileName,
          DescribeError(err::kBadFileName) + ": the file '" + path_ + "' is not open");
  }
}

int64_t BinaryFile::Length() const {
  RequireOpen();
  struct stat st {};
  if (::fstat(fd_, &st) != 0) RaiseErrno(errno, err::kDeviceIo, "cannot read the length of", path_);
  return static_cast<int64_t>(st.st_size);
}

BinaryFile::Stamp BinaryFile::CurrentStamp() const {
  RequireOpen();
  struct stat st {};
  if (::fstat(fd_, &st) != 0) RaiseErrno(errno, err::kDeviceIo, "cannot read the length of", path_);
  // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
  return {static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void BinaryFile::Rewind() {
  RequireOpen();
  if (::lseek(fd_, 0, SEEK_SET) != 0) RaiseErrno(errno, err::kDeviceIo, "cannot read", path_);
}

std::vector<uint8_t> BinaryFile::Read(size_t n) {
  RequireOpen();
  std::vector<uint8_t> out(n);
  // The vector starts at n bytes, all allocated up front, and is cut to the count really read.
  out.resize(ReadInto(out));
  return out;
}

size_t BinaryFile::ReadInto(std::span<uint8_t> dst) {
  RequireOpen();
  size_t done = 0;
  // A short read is not yet the end of the file; only a read of 0 bytes is, so the loop asks again
  // until dst is full.
  while (done < dst.size()) {
    const ssize_t got = ::read(fd_, dst.data() + done, dst.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno, err::kDeviceIo, "cannot read", path_);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

size_t BinaryFile::AppendTo(std::string& out, size_t n, size_t room,
                            const std::function<void(size_t, size_t)>& landed) {
  RequireOpen();
  const size_t start = out.size();
  // Reserving once for everything keeps the storage in place, so the resizes below do not
  // reallocate and the pages prepared next are the ones the reads fill.
  out.reserve(start + n + room);
  // A fresh large block is mapped page by page as it is first written, one
  // fault per 4 KiB; asking for all of it at once costs a third less. Only
  // advice: a kernel that does not know it maps the pages as they come.
  constexpr size_t kPage = 4096;
  constexpr size_t kWorthIt = size_t{4} << 20;
  if (n >= kWorthIt) {
    const auto from = reinterpret_cast<uintptr_t>(out.data() + start);
    // The start is rounded up and the end down, so only whole pages inside the new bytes are
    // touched. With from at 5000 and n at 4194304, first is 8192 and end is 4198400.
    const uintptr_t first = (from + kPage - 1) & ~uintptr_t{kPage - 1};
    const uintptr_t end = (from + n) & ~uintptr_t{kPage - 1};
#ifdef MADV_POPULATE_WRITE
    if (end > first)
      (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
  }
  // Growing a string zeroes what it adds; in pieces this size the zeroed
  // bytes are still in the cache when the read overwrites them.
  constexpr size_t kPiece = size_t{256} << 10;
  size_t have = 0;
  while (have < n) {
    const size_t piece = std::min(n - have, kPiece);
    out.resize(start + have + piece);
    const size_t got =
        ReadInto(std::span<uint8_t>(reinterpret_cast<uint8_t*>(out.data()) + start + have, piece));
    // landed gets only bytes really read, never the zeroed rest of a short piece. It must leave
    // the length of out alone, since the next pass resizes from start + have.
    if (got > 0 && landed) landed(start + have, start + have + got);
    have += got;
    if (got < piece) break;
  }
  // Cuts off the zeroed tail that a short last piece leaves.
  out.resize(start + have);
  return have;
}

std::vector<uint8_t> BinaryFile::ReadAll() {
  RequireOpen();
  std::vector<uint8_t> out;
  // The length is only a hint: the file may grow or shrink while it is read.
  const int64_t hint = Length();
  // Length() counts the whole file, so after an earlier read this reserves more than is needed.
  // The loop trusts only a read of 0 bytes as the end.
  if (hint > 0) out.reserve(static_cast<size_t>(hint));
  uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno, err::kDeviceIo, "cannot read", path_);
    }
    if (got == 0) break;
    out.insert(out.end(), chunk, chunk + got);
  }
  return out;
}

void BinaryFile::Write(std::span<const uint8_t> bytes) {
  RequireOpen();
  if (!writable_) {
    Raise(err::kBadFileMode,
          DescribeError(err::kBadFileMode) + ": '" + path_ + "' is open for reading");
  }
  WriteAll(fd_, bytes, path_);
}

void BinaryFile::Close() {
  if (fd_ < 0) return;
  // fd_ is cleared before the close, so a failure raised below does not make the destructor close
  // the same number again, which could by then belong to another file.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) {
    RaiseErrno(errno, err::kDeviceIo, "cannot close", path_);
  }
}

// --- AtomicFileWriter -------------------------------------------------------

AtomicFileWriter::AtomicFileWriter(const std::string& finalPath) : finalPath_(finalPath) {
  // Refused before the part is created, so a bad path leaves nothing to remove.
  if (finalPath.empty() || finalPath.back() == '/') {
    Raise(err::kPathAccess,
          DescribeError(err::kPathAccess) + ": '" + finalPath + "' names no file");
  }
  // Same folder, so that committing is a rename on one file system.
  part_.emplace(ParentFolder(finalPath));
  // Kept as a copy, because part_ is gone after Commit while tempPath() can still be asked.
  tempPath_ = part_->partPath();
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : part_(std::move(other.part_)),
      committed_(other.committed_),
      finalPath_(std::move(other.finalPath_)),
      tempPath_(std::exchange(other.tempPath_, std::string())) {
  // A moved-from optional still holds an object. The reset leaves other without a part, so a later
  // Write on it raises instead of using a moved-from PendingFile.
  other.part_.reset();
}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
  if (this != &other) {
    // Drops this writer's own unfinished file before it takes over the other's.
    Abandon();
    part_ = std::move(other.part_);
    other.part_.reset();
    committed_ = other.committed_;
    finalPath_ = std::move(other.finalPath_);
    tempPath_ = std::exchange(other.tempPath_, std::string());
  }
  return *this;
}

AtomicFileWriter::~AtomicFileWriter() {
  Abandon();
}

// Can be called repeatedly. After a Commit part_ is already empty, so the destructor's call leaves
// the finished file and tempPath_ alone.
void AtomicFileWriter::Abandon() noexcept {
  if (part_) part_->Abandon();
  part_.reset();
  if (!committed_) tempPath_.clear();
}

void AtomicFileWriter::Write(std::span<const uint8_t> bytes) {
  // part_ and committed_ together give the state: a part means writing, no part with committed_
  // set means complete, and no part without it means abandoned.
  if (!part_) {
    Raise(err::kBadFileMode, DescribeError(err::kBadFileMode) + ": '" + finalPath_ +
                                 (committed_ ? "' is already complete" : "' was abandoned"));
  }
  part_->Write(bytes);
}

void AtomicFileWriter::Commit() {
  if (committed_) return;
  if (!part_) {
    Raise(err::kBadFileMode,
          DescribeError(err::kBadFileMode) + ": '" + finalPath_ + "' was abandoned");
  }
  // A failed commit drops the part, so the writer counts as abandoned: it cannot be retried, and a
  // later Write or Commit raises "Bad file mode".
  try {
    part_->CommitAs(finalPath_);
  } catch (...) {
    part_.reset();
    throw;
  }
  part_.reset();
  // Set only once CommitAs has returned, so committed() is true only for a file that has its final
  // name.
  committed_ = true;
}

}  // namespace lienzo::rt
