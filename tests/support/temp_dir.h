#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <string>

namespace lienzo::testing {

class TempDir {
 public:
  TempDir();  // below $TMPDIR, else /tmp; throws std::runtime_error
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// Writes `bytes` to `path`, replacing it; throws std::runtime_error.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The whole content of `path`; throws std::runtime_error.
std::string ReadFileBytes(const std::string& path);

}  // namespace lienzo::testing
