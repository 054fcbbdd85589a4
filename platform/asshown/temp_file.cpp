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

#ifndef __EMSCRIPTEN__
std::string DescriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// Whether the file is reachable through its descriptor's path: a reader
// opens it there once it has no name.
bool OpensThroughDescriptor(int fd) {
  const rt::UniqueFd probe(::open(DescriptorPath(fd).c_str(), O_RDONLY | O_CLOEXEC));
  return static_cast<bool>(probe);
}
#endif

// A fresh hidden name in `folder`, created exclusively: the fallback where
// the file system has no O_TMPFILE.
rt::UniqueFd CreateHidden(const std::string& folder, const std::string& extension,
                          std::string* path) {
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
    *path = rt::JoinPath(folder, name);
    rt::UniqueFd fd(
        ::open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd) return fd;
    if (errno != EEXIST) RaiseFile(errno, "cannot create a file in", folder);
  }
  RaiseFile(EEXIST, "cannot create a file in", folder);
}

}  // namespace

TempFile TempFile::Create(const std::string& folder, const std::string& extension) {
  TempFile file;
  file.folder_ = folder;
#ifdef __EMSCRIPTEN__
  // The page's files live in the module's memory and go with it: no signal
  // leaves one behind, and a descriptor's path reaches no unlinked file there.
  file.fd_ = CreateHidden(folder, extension, &file.name_);
  file.path_ = file.name_;
  return file;
#else
#ifdef O_TMPFILE
  file.fd_.reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!file.fd_ && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    RaiseFile(errno, "cannot create a file in", folder);
  if (file.fd_ && OpensThroughDescriptor(file.fd_.get())) {
    file.path_ = DescriptorPath(file.fd_.get());
    return file;
  }
  file.fd_.reset();
#endif
  // No O_TMPFILE here: a hidden name, taken away again at once when the
  // file stays reachable without it.
  std::string named;
  file.fd_ = CreateHidden(folder, extension, &named);
  if (OpensThroughDescriptor(file.fd_.get()) && ::unlink(named.c_str()) == 0) {
    file.path_ = DescriptorPath(file.fd_.get());
  } else {
    file.path_ = named;
    file.name_ = named;
  }
  return file;
#endif
}

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      path_(std::exchange(other.path_, {})),
      name_(std::exchange(other.name_, {})),
      folder_(std::exchange(other.folder_, {})) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Remove();
    fd_ = std::move(other.fd_);
    path_ = std::exchange(other.path_, {});
    name_ = std::exchange(other.name_, {});
    folder_ = std::exchange(other.folder_, {});
  }
  return *this;
}

TempFile::~TempFile() {
  Remove();
}

void TempFile::Remove() noexcept {
  fd_.reset();
  if (!name_.empty()) ::unlink(name_.c_str());
  name_.clear();
  path_.clear();
}

void TempFile::Write(std::span<const uint8_t> bytes) {
  // Named after the folder: the descriptor's path means nothing to a user.
  const std::string what = name_.empty() ? folder_ : name_;
  const rt::IoResult put = rt::WriteFully(fd_.get(), bytes);
  if (!put.ok()) RaiseFile(put.error, "cannot write a file in", what);
}

}  // namespace lienzo::asshown
