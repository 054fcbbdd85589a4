/*
 * Collects bytes in memory until the limit would be passed, then moves them to a file and uses the
 * same vector as a write buffer in front of it. Calls go in one order: Append, then Finish, then
 * Read or StoreAs. Read gives 0 before Finish, and Append refuses after it. A failed write sets
 * failed_, which these four check before doing anything.
 */
#include "platform/inet/body_spool.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <utility>

#include "platform/core/error.h"

namespace lienzo::inet {
namespace {

// Large enough that a spooled download costs few system calls, small enough
// not to matter next to the memory limit.
constexpr size_t kWriteBuffer = size_t{256} << 10;
constexpr size_t kReadBuffer = size_t{64} << 10;

std::string TemporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as not set.
  return dir && *dir ? dir : "/tmp";
}

}  // namespace

rt::UniqueFd OpenUnlinkedTemporary() {
  const std::string dir = TemporaryFolder();
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return rt::UniqueFd(fd);
  // mkostemp overwrites the six X's in place, so `name` then holds the real path that unlink
  // needs.
  std::string name = dir + "/lienzo-body-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return rt::UniqueFd();
  ::unlink(name.c_str());
  return rt::UniqueFd(fd);
}

BodySpool::BodySpool(size_t memoryLimit, std::string folder)
    : memoryLimit_(memoryLimit), folder_(std::move(folder)) {}

bool BodySpool::Fail(const std::string& what, int errnum) {
  failed_ = true;
  error_ = what + ": " + std::strerror(errnum);
  return false;
}

bool BodySpool::WriteOut(const uint8_t* data, size_t length) {
  const rt::IoResult put = rt::WriteFully(fd(), std::span(data, length), fileSize_);
  fileSize_ += put.count;
  if (!put.ok()) return Fail("Could not write the response body to a temporary file", put.error);
  return true;
}

bool BodySpool::Spill() {
  if (!folder_.empty()) {
    // Beside where the body will be stored, so storing it is a rename.
    try {
      part_.emplace(folder_);
    } catch (const rt::Error& e) {
      failed_ = true;
      error_ = "Could not keep the response body in '" + folder_ + "': " + e.description();
      return false;
    }
  } else {
    file_ = OpenUnlinkedTemporary();
    if (!file_) return Fail("Could not create a temporary file for the response body", errno);
  }
  // spooled() is already true here and fileSize_ still 0, so the bytes held so far become the
  // start of the file.
  if (!WriteOut(memory_.data(), memory_.size())) return false;
  // Give the in-memory copy back; from here on memory_ is only a write buffer.
  std::vector<uint8_t>().swap(memory_);
  // Append never lets the buffer grow past kWriteBuffer, so this one reservation lasts.
  memory_.reserve(kWriteBuffer);
  return true;
}

bool BodySpool::Append(const void* data, size_t length) {
  if (failed_ || finished_) return false;
  if (length == 0) return true;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // A body of exactly memoryLimit_ bytes stays in memory; one byte more spills it, before the new
  // bytes are added.
  if (!spooled() && memory_.size() + length > memoryLimit_ && !Spill()) return false;
  // With 200000 bytes buffered, 100000 more would pass 262144: the 200000 are written and the
  // 100000 buffered. A block of 262144 or more skips the buffer, but only after the older bytes
  // are out, which keeps the order.
  if (spooled() && memory_.size() + length > kWriteBuffer) {
    if (!WriteOut(memory_.data(), memory_.size())) return false;
    memory_.clear();
    if (length >= kWriteBuffer) {
      if (!WriteOut(bytes, length)) return false;
      size_ += length;
      return true;
    }
  }
  memory_.insert(memory_.end(), bytes, bytes + length);
  size_ += length;
  return true;
}

bool BodySpool::Finish() {
  if (failed_) return false;
  if (finished_) return true;
  finished_ = true;
  if (spooled()) {
    if (!WriteOut(memory_.data(), memory_.size())) return false;
    std::vector<uint8_t>().swap(memory_);
  }
  return true;
}

size_t BodySpool::Read(void* out, size_t length) {
  if (!finished_ || failed_ || readPos_ >= size_ || length == 0) return 0;
  const uint64_t left = size_ - readPos_;
  size_t n = static_cast<size_t>(std::min<uint64_t>(length, left));
  if (!spooled()) {
    std::memcpy(out, memory_.data() + readPos_, n);
    readPos_ += n;
    return n;
  }
  // Refill the read buffer when the position has left it.
  if (readPos_ < readBufStart_ || readPos_ >= readBufStart_ + readBuf_.size()) {
    // For a spooled body of 100000 bytes read in order, the first fill takes 65536 and the second
    // the remaining 34464.
    readBuf_.resize(static_cast<size_t>(std::min<uint64_t>(kReadBuffer, left)));
    readBufStart_ = readPos_;
    const rt::IoResult got = rt::ReadFully(fd(), readBuf_, readBufStart_);
    if (got.count < readBuf_.size()) {
      // A file shorter than what was written into it is as broken as a failed read.
      const int errnum = got.ok() ? EIO : got.error;
      // Left filled, the buffer would pass for good data on the next Read; empty, it forces
      // another try at the same position.
      readBuf_.clear();
      rt::Raise(rt::err::kDeviceIo,
                std::string("Could not read the response body back: ") + std::strerror(errnum),
                "InetCtrl");
    }
  }
  const size_t offset = static_cast<size_t>(readPos_ - readBufStart_);
  // One call never crosses the end of the buffer: 32767 bytes asked for at position 65534 of a
  // longer body give 2, and the next call refills.
  n = std::min(n, readBuf_.size() - offset);
  std::memcpy(out, readBuf_.data() + offset, n);
  readPos_ += n;
  return n;
}

bool BodySpool::StoreAs(const std::string& finalPath) {
  if (!finished_ || failed_ || !part_ || readPos_ != 0 || !part_->SameFolderAs(finalPath))
    return false;
  try {
    part_->CommitAs(finalPath);
  } catch (...) {
    part_.reset();
    failed_ = true;
    throw;
  }
  part_.reset();
  // With part_ gone the spool looks like one in memory, and memory_ is empty; the position at the
  // end makes Read return 0 before it copies from there.
  readPos_ = size_;
  return true;
}

}  // namespace lienzo::inet
