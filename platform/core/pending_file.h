#pragma once
// A file being written in a folder that gets its name only once it is whole,
// so that nothing half-written is ever seen under a name, and so that a
// writer killed half-way (kill -9, a crash, a power cut) leaves nothing that
// stays behind.
//
// Where the file system allows it the file has no name at all while it is
// written (O_TMPFILE): the kernel frees it when its writer goes, however it
// goes. Committing gives it a name beside the final one (linkat) and renames
// that over the final name, so the final name is replaced atomically. Where
// O_TMPFILE is not available the file is created under a part name,
//   .lienzo-<pid>-<16 hex digits>.part
// and holds an exclusive flock() for as long as its writer has it open. A
// part whose lock can be taken and whose writer's process is gone is stale:
// RemoveStaleParts removes those, and every new PendingFile runs it on its
// folder first, so the next run cleans up what a killed one left. (The same
// name and lock mark the unnamed file for the instant between linkat and the
// rename.)
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/core/unique_fd.h"

namespace lienzo::rt {

class PendingFile {
 public:
  // A new, empty file in `folder` (mode 0644 less the umask). Errors as
  // rt::Error: 76 for a missing folder, 75 for one that cannot be written.
  explicit PendingFile(const std::string& folder);
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // Read and write freely (pread/pwrite); -1 once committed or abandoned.
  int fd() const { return fd_.get(); }
  const std::string& folder() const { return folder_; }
  // The part name the file has, or takes for the instant before the rename.
  const std::string& partPath() const { return partPath_; }
  // Whether the file has no name while it is written (O_TMPFILE).
  bool unnamed() const { return unnamed_; }

  // Appends at the end of what was written through this call (57 when the
  // disk is full or failing).
  void Write(std::span<const uint8_t> bytes);

  // Whether `path`'s folder is this file's folder (the same folder on disk,
  // however it is spelled), so that CommitAs(path) is a rename.
  bool SameFolderAs(const std::string& path) const;
  // Gives the file the name `finalPath`, which must be in its folder,
  // replacing whatever entry is there (a symlink included, never followed),
  // and closes it. Raises 75 (or 57) and removes the file when that fails.
  void CommitAs(const std::string& finalPath);
  // Closes the file and removes it, or its part name.
  void Abandon() noexcept;

 private:
  UniqueFd fd_;
  UniqueFd dirFd_;
  bool unnamed_ = false;
  uint64_t written_ = 0;
  std::string folder_;
  std::string partPath_;
};

// Removes from `folder` every part (as named above) whose lock is free and
// whose writer's process no longer exists; returns how many it removed.
// Nothing else in the folder is touched. Errors are ignored.
size_t RemoveStaleParts(const std::string& folder);

namespace detail {
// New PendingFiles use part names, as where O_TMPFILE is missing (set by
// tests through core_testing.h; false otherwise).
extern bool g_pendingFilesUsePartNames;
}  // namespace detail

}  // namespace lienzo::rt
