#pragma once
// File access for the control: binary reads, a symlink-safe replacing
// writer, and the folder of the control's own module.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/core/pending_file.h"
#include "platform/core/unique_fd.h"

namespace lienzo::rt {

// A file opened for reading raw bytes (move-only; closes itself). Failures
// raise rt::Error: 53 "File not found" (nothing at the path, or no such
// folder), 75 "Path/File access error" (no permission, a folder, a symlink
// where one is refused), 57 "Device I/O error" (a read that fails), 52 "Bad
// file name or number" (a file moved from). Descriptions name the path.
class BinaryFile {
 public:
  BinaryFile() = default;

  // Opens a regular file for reading without ever waiting: a FIFO, a device
  // or a socket (and a folder) is refused with 75 naming the path, where
  // open() would block on a FIFO until a writer came. With `followSymlinks`
  // false, a symlink at `path` itself is refused with 75 rather than followed
  // (for files the caller owns, not for paths a user gave).
  static BinaryFile OpenRead(const std::string& path, bool followSymlinks = true);

  const std::string& path() const { return path_; }

  int64_t Length() const;
  // What tells one version of the file from another while it is open: its
  // length and its modification time (nanoseconds). A writer that changes
  // either between two stamps has changed the file.
  struct Stamp {
    int64_t length = 0;
    int64_t modifiedNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp CurrentStamp() const;
  // Back to the first byte.
  void Rewind();
  // Fills `dst` from the current position, straight into the caller's
  // storage, and returns how many bytes it holds: fewer than its size only at
  // the end of the file.
  size_t ReadInto(std::span<uint8_t> dst);

 private:
  BinaryFile(UniqueFd fd, std::string path) noexcept : fd_(std::move(fd)), path_(std::move(path)) {}
  void RequireOpen() const;

  UniqueFd fd_;
  std::string path_;
};

// Writes a file that replaces `finalPath` only when complete. The bytes go to
// a PendingFile in the same folder (unnamed where the file system allows it,
// else under a part name that a later run removes once its writer is gone;
// see pending_file.h), so a writer killed half-way leaves nothing behind;
// Commit() gives it the final name by a rename, which replaces whatever
// entry is there, a symlink included, and never writes through it. Readers
// see the old file or the new one, never a part. Without Commit the new file
// is removed. Move-only.
//
// Commit does not flush the file to disk first. What this writer protects is
// what a reader sees while the program runs, which the rename alone decides;
// it does not promise that the new bytes survive a power cut (after one, the
// file may be empty or missing on some file systems). Its one user stores a
// copy of what a server sent, which is fetched again when it is lost, and a
// flush there cost a tenth of a second or more per 100 MiB: as curl -o, it
// leaves the writing back to the kernel. A file whose loss would lose work
// needs a writer that syncs the file and its folder.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& finalPath);
  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  void Write(std::span<const uint8_t> bytes);
  void Commit();

 private:
  // Drops what was written; the final file is left as it was.
  void Abandon() noexcept;

  std::optional<PendingFile> part_;
  bool committed_ = false;
  std::string finalPath_;
};

// Raises the run-time error for a failed file call: the number for `e`
// (ErrnoNumber, `fallback` when it has none) and a description that says
// what failed on which path, and why ("cannot open /a/b (Permission denied)").
[[noreturn]] void RaiseFileError(int e, int32_t fallback, const std::string& what,
                                 const std::string& path);

// The folder of the module (shared library or program) that holds the run
// time, and so the control: absolute, symlinks resolved, without a trailing
// '/' (except for the root itself). Error 75 when it cannot be found.
std::string AppPath();

// `folder` and `name` joined by exactly one '/'; an empty folder gives `name`.
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder part of `path`: "." when it names no folder, "/" for a file in
// the root.
std::string ParentFolder(const std::string& path);

}  // namespace lienzo::rt
