#pragma once
// A response body as it arrives and as it is read back. A small body stays in
// memory; once it passes the memory limit it moves to an unlinked temporary
// file, so a body of any length costs the process only a bounded amount of
// memory, and nothing is left on disk whatever happens to the process.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/inet/unique_fd.h"

namespace lienzo::inet {

class BodySpool {
 public:
  static constexpr size_t kDefaultMemoryLimit = size_t{4} << 20;

  explicit BodySpool(size_t memoryLimit = kDefaultMemoryLimit);
  BodySpool(BodySpool&&) noexcept = default;
  BodySpool& operator=(BodySpool&&) noexcept = default;
  BodySpool(const BodySpool&) = delete;
  BodySpool& operator=(const BodySpool&) = delete;

  // Adds bytes at the end. False (and error() says why) when the temporary
  // file could not be made or written; the spool then refuses more.
  bool Append(const void* data, size_t length);
  // Ends writing: everything appended becomes readable. False on a failed
  // write, as for Append.
  bool Finish();

  // Copies up to `length` bytes from the read position and advances it;
  // 0 at the end. Throws rt::Error 57 when the temporary file cannot be read.
  size_t Read(void* out, size_t length);

  uint64_t size() const { return size_; }
  uint64_t position() const { return readPos_; }
  bool spooled() const { return static_cast<bool>(file_); }
  const std::string& error() const { return error_; }

 private:
  bool Spill();
  bool WriteOut(const uint8_t* data, size_t length);
  bool Fail(const std::string& what, int errnum);

  size_t memoryLimit_;
  // The whole body while in memory; the write buffer once spooled.
  std::vector<uint8_t> memory_;
  UniqueFd file_;
  uint64_t size_ = 0;
  uint64_t fileSize_ = 0;
  bool finished_ = false;
  bool failed_ = false;
  std::string error_;
  // Reading back.
  uint64_t readPos_ = 0;
  std::vector<uint8_t> readBuf_;
  uint64_t readBufStart_ = 0;  // body offset of readBuf_[0]
};

// Opens an unlinked temporary file in $TMPDIR (else /tmp): O_TMPFILE where the
// file system has it, otherwise mkstemp and unlink. An invalid descriptor and
// errno on failure.
UniqueFd OpenUnlinkedTemporary();

}  // namespace lienzo::inet
