#pragma once
// A file descriptor that closes itself, and the two loops every raw read or
// write needs: a read or a write may move fewer bytes than asked for, and a
// signal may interrupt it before it moves any (EINTR). ReadFully and
// WriteFully go on until the whole count has moved, the file ends, or a call
// fails for a reason other than EINTR. All inline: the hosts use them too,
// and the control's module exports none of the run time.
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace lienzo::rt {

// Move-only, so the descriptor is closed exactly once.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  // Closes what it holds (ignoring how the close went) and holds `fd`.
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives the descriptor up without closing it.
  int release() noexcept { return std::exchange(fd_, -1); }
  // Closes now and says how that went: 0, or the errno of a failed close
  // (where a failure may mean written data was lost). The descriptor is gone
  // either way; an interrupted close has closed it too, so EINTR counts as 0.
  int Close() noexcept {
    if (fd_ < 0) return 0;
    if (::close(release()) == 0) return 0;
    return errno == EINTR ? 0 : errno;
  }

 private:
  int fd_ = -1;
};

// What ReadFully or WriteFully did: how many bytes moved, and the errno of
// the call that failed (0 when none did). A read that ends early with no
// error met the end of the file.
struct IoResult {
  size_t count = 0;
  int error = 0;
  bool ok() const { return error == 0; }
};

namespace detail {

// The one loop behind the four calls: `step(done)` moves bytes starting
// `done` bytes in and returns what the system call returned.
template <typename Step>
IoResult MoveFully(size_t total, bool isWrite, Step step) {
  IoResult result;
  while (result.count < total) {
    const ssize_t n = step(result.count);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      break;
    }
    if (n == 0) {
      if (isWrite) result.error = EIO;
      break;  // a read: the end of the file
    }
    result.count += static_cast<size_t>(n);
  }
  return result;
}

}  // namespace detail

// Reads into all of `dst` from the descriptor's position (read), or from
// `offset` without moving it (pread); fewer bytes only at the end of the file
// or on an error.
inline IoResult ReadFully(int fd, std::span<uint8_t> dst) {
  return detail::MoveFully(dst.size(), false, [&](size_t done) {
    return ::read(fd, dst.data() + done, dst.size() - done);
  });
}
inline IoResult ReadFully(int fd, std::span<uint8_t> dst, uint64_t offset) {
  return detail::MoveFully(dst.size(), false, [&](size_t done) {
    return ::pread(fd, dst.data() + done, dst.size() - done, static_cast<off_t>(offset + done));
  });
}

// Writes all of `src` at the descriptor's position (write), or at `offset`
// (pwrite). A write that moves nothing reports EIO rather than being retried
// for ever.
inline IoResult WriteFully(int fd, std::span<const uint8_t> src) {
  return detail::MoveFully(src.size(), true, [&](size_t done) {
    return ::write(fd, src.data() + done, src.size() - done);
  });
}
inline IoResult WriteFully(int fd, std::span<const uint8_t> src, uint64_t offset) {
  return detail::MoveFully(src.size(), true, [&](size_t done) {
    return ::pwrite(fd, src.data() + done, src.size() - done, static_cast<off_t>(offset + done));
  });
}

}  // namespace lienzo::rt
