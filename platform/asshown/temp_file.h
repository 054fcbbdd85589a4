#pragma once
// A file of our own in a given folder for the length of one request: created
// exclusively under a fresh hidden name (never over an existing file, never
// through a symlink), and removed when the object goes. Move-only.
#include <cstdint>
#include <span>
#include <string>

#include "platform/core/unique_fd.h"

namespace lienzo::asshown {

class TempFile {
 public:
  TempFile() = default;
  // `extension` ends the name (".jpg"), so whoever looks in the folder can
  // tell what it holds. Errors of the folder (53, 75, 57) pass on as
  // rt::Error naming it.
  static TempFile Create(const std::string& folder, const std::string& extension);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  // Writes `bytes` as the whole file and closes it.
  void WriteAndClose(std::span<const uint8_t> bytes);

  const std::string& path() const { return path_; }
  bool empty() const { return path_.empty(); }

 private:
  void Remove() noexcept;
  rt::UniqueFd fd_;
  std::string path_;
};

}  // namespace lienzo::asshown
