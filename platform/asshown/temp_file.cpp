#include "platform/asshown/temp_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/core/error.h"
#include "platform/core/file_access.h"

namespace lienzo::asshown {

namespace {

[[noreturn]] void RaiseFile(int e, const std::string& what, const std::string& path) {
  const int32_t number = rt::ErrnoNumber(e, rt::err::kPathAccess);
  rt::Raise(number,
            rt::DescribeError(number) + ": " + what + " '" + path + "' (" + std::strerror(e) + ")");
}

}  // namespace

TempFile TempFile::Create(const std::string& folder, const std::string& extension) {
  static const char kHex[] = "0123456789abcdef";
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint64_t token = 0;
    if (::getrandom(&token, sizeof token, 0) != static_cast<ssize_t>(sizeof token)) {
      token = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
              static_cast<uint64_t>(attempt) << 48 ^ static_cast<uint64_t>(::time(nullptr));
    }
    std::string name = ".lienzo-as-shown-";
    for (int i = 0; i < 16; ++i) name.push_back(kHex[(token >> (i * 4)) & 0xF]);
    name += extension;
    const std::string path = rt::JoinPath(folder, name);
    rt::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd) {
      TempFile file;
      file.fd_ = std::move(fd);
      file.path_ = path;
      return file;
    }
    if (errno != EEXIST) RaiseFile(errno, "cannot create a file in", folder);
  }
  RaiseFile(EEXIST, "cannot create a file in", folder);
}

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, {})) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Remove();
    fd_ = std::move(other.fd_);
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TempFile::~TempFile() {
  Remove();
}

void TempFile::Remove() noexcept {
  fd_.reset();
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

void TempFile::WriteAndClose(std::span<const uint8_t> bytes) {
  const rt::IoResult put = rt::WriteFully(fd_.get(), bytes);
  if (!put.ok()) RaiseFile(put.error, "cannot write", path_);
  if (const int e = fd_.Close(); e != 0) RaiseFile(e, "cannot write", path_);
}

}  // namespace lienzo::asshown
