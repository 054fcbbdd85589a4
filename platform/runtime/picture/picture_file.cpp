#include "platform/runtime/picture/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/error.h"

namespace lienzo::rt::picture {

namespace {

// Reads until `n` bytes are in or the file ends; the count read.
size_t ReadUpTo(int fd, uint8_t* dst, size_t n) {
  const IoResult got = ReadFully(fd, std::span<uint8_t>(dst, n));
  if (!got.ok()) Raise(ErrnoNumber(got.error, err::kPathAccess));
  return got.count;
}

}  // namespace

PictureFile::PictureFile(const std::string& fileName, bool followSymlinks) {
  // The description names the file, and the system's reason where it has one.
  auto fail = [&fileName](int32_t number, const std::string& why) {
    Raise(number, DescribeError(number) + ": " + fileName + (why.empty() ? "" : " (" + why + ")"));
  };
  if (fileName.find('\0') != std::string::npos) fail(err::kFileNotFound, "");
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  fd_.reset(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                                         (followSymlinks ? 0 : O_NOFOLLOW)));
  if (!fd_) {
    const int e = errno;
    const int32_t number = ErrnoNumber(e, err::kPathAccess);
    fail(number, number == err::kFileNotFound ? std::string() : std::strerror(e));
  }
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) fail(err::kPathAccess, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) fail(err::kPathAccess, "not a regular file");
  if (st.st_size > kMaxPictureFileBytes) fail(err::kOutOfMemory, "");
  size_ = static_cast<uint64_t>(st.st_size);
  const IoResult head = ReadFully(fd_.get(), std::span<uint8_t>(head_, kPictureHeadBytes));
  if (!head.ok()) fail(ErrnoNumber(head.error, err::kPathAccess), std::strerror(head.error));
  headSize_ = head.count;
}

size_t PictureFile::Read(uint8_t* out, size_t n) {
  if (!fd_) Raise(err::kPathAccess);
  // As ReadWhole: a head shorter than asked for was the end of the file.
  const uint64_t total = headSize_ < kPictureHeadBytes ? headSize_ : size_;
  if (taken_ >= total) return 0;
  n = static_cast<size_t>(std::min<uint64_t>(n, total - taken_));
  size_t got = 0;
  if (taken_ < headSize_) {
    got = std::min(n, headSize_ - static_cast<size_t>(taken_));
    std::memcpy(out, head_ + taken_, got);
  }
  // The descriptor stands right after the head.
  if (got < n) got += ReadUpTo(fd_.get(), out + got, n - got);
  taken_ += got;
  return got;
}

size_t PictureFile::ReadAt(uint64_t offset, uint8_t* out, size_t n) {
  if (!fd_) Raise(err::kPathAccess);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd_.get(), out + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) Raise(ErrnoNumber(errno, err::kPathAccess));
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

PictureBytes PictureFile::ReadWhole() {
  if (!fd_) Raise(err::kPathAccess);
  PictureBytes bytes;
  // A head shorter than asked for was the end of the file.
  const size_t total = headSize_ < kPictureHeadBytes ? headSize_ : static_cast<size_t>(size_);
  // Every byte is overwritten by the file's own, so none is set beforehand.
  bytes.data = std::unique_ptr<uint8_t[]>(new uint8_t[total > 0 ? total : 1]);
  const size_t fromHead = headSize_ < total ? headSize_ : total;
  std::memcpy(bytes.data.get(), head_, fromHead);
  bytes.size = fromHead + ReadUpTo(fd_.get(), bytes.data.get() + fromHead, total - fromHead);
  return bytes;
}

}  // namespace lienzo::rt::picture
