#pragma once
// The bytes a codec's read callback pulls, in order: from memory, or from the
// picture file a piece at a time, so that a large file is never held whole.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/runtime/picture/picture_file.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

class CodecInput {
 public:
  explicit CodecInput(ByteSpan data) : data_(data), size_(data.size()) {}
  // Reads `file` from its first byte on; nothing else may read it meanwhile.
  explicit CodecInput(PictureFile& file) : size_(file.size()), file_(&file) {}
  CodecInput(const CodecInput&) = delete;
  CodecInput& operator=(const CodecInput&) = delete;

  // Up to `n` bytes into `out`: fewer only where the input ends (truncated()
  // then holds) or a file read fails (kept for RaiseReadFailure). Never
  // throws, since it runs inside the codecs' C callbacks.
  size_t Read(uint8_t* out, size_t n) noexcept;
  bool truncated() const { return truncated_; }
  // Up to `n` bytes from `offset` into `out`, wherever Read stands: fewer
  // only where the input ends or a file read fails (kept for
  // RaiseReadFailure). Never throws.
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t n) noexcept;
  // The bytes there are to read from the start: the memory's, or the file's
  // size when it was opened.
  uint64_t size() const { return size_; }
  // Raises the error of a failed file read (75), if one happened.
  bool failed() const { return static_cast<bool>(failure_); }
  void RaiseReadFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  bool Refill() noexcept;

  ByteSpan data_;  // memory, or the file's bytes buffered and not yet taken
  size_t pos_ = 0;
  uint64_t size_ = 0;
  PictureFile* file_ = nullptr;
  std::vector<uint8_t> buffer_;
  bool truncated_ = false;
  std::exception_ptr failure_;
};

}  // namespace lienzo::rt::picture
