#pragma once
// File access for the control: whole-file binary reads and writes, a
// symlink-safe replacing writer, and the folder of the control's own module.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/core/pending_file.h"

namespace lienzo::rt {

// A file opened for raw bytes (move-only; closes itself). Failures raise
// rt::Error: 53 "File not found" (nothing at the path, or no such folder),
// 75 "Path/File access error" (no permission, a folder, a symlink where one is
// refused), 57 "Device I/O error" (a read or write that fails), 54 "Bad file
// mode" (writing a file opened for reading), 52 "Bad file name or number" (a
// closed file). Descriptions name the path.
class BinaryFile {
 public:
  BinaryFile() = default;
  BinaryFile(BinaryFile&& other) noexcept;
  BinaryFile& operator=(BinaryFile&& other) noexcept;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;
  ~BinaryFile();

  // Opens a regular file for reading without ever waiting: a FIFO, a device
  // or a socket (and a folder) is refused with 75 naming the path, where
  // open() would block on a FIFO until a writer came. With `followSymlinks`
  // false, a symlink at `path` itself is refused with 75 rather than followed
  // (for files the caller owns, not for paths a user gave).
  static BinaryFile OpenRead(const std::string& path, bool followSymlinks = true);
  // Creates the file or empties an existing one. A symlink at `path` is
  // refused (error 75) rather than followed.
  static BinaryFile OpenWrite(const std::string& path);

  bool isOpen() const { return fd_ >= 0; }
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
  // Up to `n` bytes from the current position; fewer only at the end of the file.
  std::vector<uint8_t> Read(size_t n);
  // The same into storage the caller owns: fills `dst` from the current
  // position and returns how many bytes it holds, fewer than its size only at
  // the end of the file. A large file can so be read straight to where its
  // bytes are kept, with no buffer between.
  size_t ReadInto(std::span<uint8_t> dst);
  // Up to `n` bytes from the current position appended to `out`, read
  // straight into its storage, which grows once to hold them and `room` more
  // bytes (for what the caller adds after them). Returns the count appended,
  // fewer than `n` only at the end of the file. The bytes come in pieces of a
  // few hundred KiB; `landed`, when given, is called after each with the
  // offsets in `out` of the bytes it brought ([from, to)), while they are
  // still in the processor's cache, so a pass over them costs little there.
  size_t AppendTo(std::string& out, size_t n, size_t room = 0,
                  const std::function<void(size_t from, size_t to)>& landed = {});
  // Everything from the current position to the end.
  std::vector<uint8_t> ReadAll();
  void Write(std::span<const uint8_t> bytes);
  // Closing twice is harmless; a failing close (lost written data) raises 57.
  void Close();

 private:
  BinaryFile(int fd, std::string path, bool writable) noexcept
      : fd_(fd), writable_(writable), path_(std::move(path)) {}
  void RequireOpen() const;

  int fd_ = -1;
  bool writable_ = false;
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
  // Drops what was written; the final file is left as it was.
  void Abandon() noexcept;

  const std::string& finalPath() const { return finalPath_; }
  // The part name the new file has or takes before the rename (see
  // PendingFile::partPath).
  const std::string& tempPath() const { return tempPath_; }
  bool committed() const { return committed_; }

 private:
  std::optional<PendingFile> part_;
  bool committed_ = false;
  std::string finalPath_;
  std::string tempPath_;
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

}  // namespace lienzo::rt
