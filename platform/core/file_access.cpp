/*
 * Reads regular files through a descriptor and writes files that appear under their final name
 * only on commit. Failed system calls go through RaiseFileError, which maps errno to a run-time
 * error and names the path. AtomicFileWriter hands its bytes to the PendingFile in part_; once
 * part_ is empty, committed_ tells a finished writer from an abandoned one. Writes therefore have
 * to come before Commit.
 */
#include "platform/core/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/core/error.h"
#include "platform/core/pending_file.h"

namespace lienzo::rt {

// The errno value comes in as an argument, so later calls that change errno cannot alter the
// report. ENOENT with "cannot open" and /a/b reads "File not found: cannot open /a/b (No such file
// or directory)".
void RaiseFileError(int e, int32_t fallback, const std::string& what, const std::string& path) {
  const int32_t number = ErrnoNumber(e, fallback);
  // A folder is named without the separator that marks it as one.
  const std::string shown =
      path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
  Raise(number, DescribeError(number) + ": " + what + " " + shown + " (" + std::strerror(e) + ")");
}

// --- BinaryFile -------------------------------------------------------------

BinaryFile BinaryFile::OpenRead(const std::string& path, bool followSymlinks) {
  // O_NONBLOCK, so that opening a FIFO returns at once instead of waiting for
  // a writer; it is refused below, and regular files read as ever.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                                       (followSymlinks ? 0 : O_NOFOLLOW)));
  if (!fd) RaiseFileError(errno, err::kPathAccess, "cannot open", path);
  struct stat st {};
  // Asks about the descriptor, not the path, so the type checked below is that of the file really
  // opened, even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) RaiseFileError(errno, err::kPathAccess, "cannot open", path);
  // open() accepts a folder for reading; it is no file.
  if (S_ISDIR(st.st_mode)) RaiseFileError(EISDIR, err::kPathAccess, "cannot open", path);
  if (!S_ISREG(st.st_mode)) {
    Raise(err::kPathAccess, DescribeError(err::kPathAccess) + ": " + path +
                                " is not a regular file (a pipe, a device or a socket)");
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  // Best effort: a failure here is ignored, since the flag does not matter for a regular file.
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return BinaryFile(std::move(fd), path);
}

void BinaryFile::RequireOpen() const {
  if (!fd_) {
    Raise(err::kBadFileName,
          DescribeError(err::kBadFileName) + ": the file '" + path_ + "' is not open");
  }
}

// Asks the system on each call, so growth since opening shows, and the read position stays where
// it was.
int64_t BinaryFile::Length() const {
  RequireOpen();
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0)
    RaiseFileError(errno, err::kDeviceIo, "cannot read the length of", path_);
  return static_cast<int64_t>(st.st_size);
}

BinaryFile::Stamp BinaryFile::CurrentStamp() const {
  RequireOpen();
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0)
    RaiseFileError(errno, err::kDeviceIo, "cannot read the length of", path_);
  // The cast comes before the product, which keeps it in 64 bits; 2 s and 5 ns give 2000000005.
  return {static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void BinaryFile::Rewind() {
  RequireOpen();
  if (::lseek(fd_.get(), 0, SEEK_SET) != 0)
    RaiseFileError(errno, err::kDeviceIo, "cannot read", path_);
}

size_t BinaryFile::ReadInto(std::span<uint8_t> dst) {
  RequireOpen();
  const IoResult got = ReadFully(fd_.get(), dst);
  if (!got.ok()) RaiseFileError(got.error, err::kDeviceIo, "cannot read", path_);
  return got.count;
}

// --- AtomicFileWriter -------------------------------------------------------

AtomicFileWriter::AtomicFileWriter(const std::string& finalPath) : finalPath_(finalPath) {
  if (finalPath.empty() || finalPath.back() == '/') {
    Raise(err::kPathAccess,
          DescribeError(err::kPathAccess) + ": '" + finalPath + "' names no file");
  }
  // Same folder, so that committing is a rename on one file system.
  part_.emplace(ParentFolder(finalPath));
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : part_(std::move(other.part_)),
      committed_(other.committed_),
      finalPath_(std::move(other.finalPath_)) {
  // A moved-from optional still holds an object, so it is emptied by hand; otherwise Write on the
  // source would pass its check and reach a moved-from PendingFile.
  other.part_.reset();
}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
  if (this != &other) {
    // The target's own unfinished file is dropped before part_ is overwritten; the self-assignment
    // test keeps a writer from dropping its own.
    Abandon();
    part_ = std::move(other.part_);
    other.part_.reset();
    committed_ = other.committed_;
    finalPath_ = std::move(other.finalPath_);
  }
  return *this;
}

AtomicFileWriter::~AtomicFileWriter() {
  Abandon();
}

void AtomicFileWriter::Abandon() noexcept {
  // After a commit part_ is empty, so the destructor's call does nothing to the finished file.
  if (part_) part_->Abandon();
  part_.reset();
}

void AtomicFileWriter::Write(std::span<const uint8_t> bytes) {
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
  try {
    part_->CommitAs(finalPath_);
  } catch (...) {
    // A failed commit drops the part and leaves committed_ false, so a retry raises 54 "was
    // abandoned".
    part_.reset();
    throw;
  }
  part_.reset();
  committed_ = true;
}

}  // namespace lienzo::rt
