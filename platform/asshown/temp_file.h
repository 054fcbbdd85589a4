#pragma once
// A file of our own in a given folder for the length of one request, with no
// name in the folder at any time, so nothing is left behind however the
// process ends (a signal, kill -9): created with O_TMPFILE, or, where the
// file system has none, created exclusively under a fresh hidden name (never
// over an existing file, never through a symlink) and unlinked at once. Its
// descriptor is what keeps it, and `path()` names it through that
// descriptor (/proc/self/fd/N) for whoever reads it. Only where that
// descriptor path cannot be opened (no /proc) does the file keep its hidden
// name, removed when the object goes. Move-only.
#include <cstdint>
#include <span>
#include <string>

#include "platform/core/unique_fd.h"

namespace lienzo::asshown {

class TempFile {
 public:
  TempFile() = default;
  // `extension` ends the hidden name where one is needed (".jpg"), so
  // whoever looks in the folder can tell what it holds. Errors of the folder
  // (53, 75, 57) pass on as rt::Error naming it.
  static TempFile Create(const std::string& folder, const std::string& extension);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  // Writes `bytes` as the whole file. The descriptor stays open: while the
  // file has no name it is the file.
  void Write(std::span<const uint8_t> bytes);

  // Where the file can be opened for reading while this object lives.
  const std::string& path() const { return path_; }
  bool empty() const { return path_.empty(); }
  // Whether the file has a name in its folder (only where /proc is missing).
  bool named() const { return !name_.empty(); }

 private:
  void Remove() noexcept;
  rt::UniqueFd fd_;
  std::string path_;
  std::string name_;  // the hidden name the file keeps, or empty
  std::string folder_;
};

}  // namespace lienzo::asshown
