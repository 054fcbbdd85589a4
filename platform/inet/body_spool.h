#pragma once
// A response body as it arrives and as it is read back. A small body stays in
// memory; once it passes the memory limit it moves to a file, so a body of any
// length costs the process only a bounded amount of memory. The file is a
// PendingFile in the spool folder when one is given (so that StoreAs can name
// it where it lies, without a copy), else an unlinked temporary file in
// $TMPDIR; either way nothing is left on disk whatever happens to the process.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/pending_file.h"
#include "platform/core/unique_fd.h"

namespace lienzo::inet {

class BodySpool {
 public:
  static constexpr size_t kDefaultMemoryLimit = size_t{4} << 20;

  explicit BodySpool(size_t memoryLimit = kDefaultMemoryLimit, std::string folder = {});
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

  // When the whole body is in a file in `finalPath`'s folder and none of it
  // has been read, gives that file the name `finalPath` (replacing what is
  // there) and empties the spool: true. False, and nothing changes, for a
  // body in memory or elsewhere. Raises rt::Error when the rename fails; the
  // body is then gone.
  bool StoreAs(const std::string& finalPath);

  uint64_t size() const { return size_; }
  uint64_t position() const { return readPos_; }
  bool spooled() const { return static_cast<bool>(file_) || part_.has_value(); }
  const std::string& error() const { return error_; }

 private:
  bool Spill();
  bool WriteOut(const uint8_t* data, size_t length);
  bool Fail(const std::string& what, int errnum);

  int fd() const { return part_ ? part_->fd() : file_.get(); }

  size_t memoryLimit_;
  std::string folder_;
  std::optional<rt::PendingFile> part_;
  // The whole body while in memory; the write buffer once spooled.
  std::vector<uint8_t> memory_;
  rt::UniqueFd file_;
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
rt::UniqueFd OpenUnlinkedTemporary();

}  // namespace lienzo::inet
