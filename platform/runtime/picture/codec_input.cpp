#include "platform/runtime/picture/codec_input.h"

#include <algorithm>
#include <cstring>

namespace lienzo::rt::picture {

namespace {
// File reads go through a buffer of this size, so a codec that asks for a
// few bytes at a time costs no system call each.
constexpr size_t kFileBufferBytes = size_t{1} << 20;
}  // namespace

bool CodecInput::Refill() noexcept {
  if (file_ == nullptr || failure_) return false;
  try {
    if (buffer_.empty()) buffer_.resize(kFileBufferBytes);
    const size_t got = file_->Read(buffer_.data(), buffer_.size());
    data_ = ByteSpan(buffer_.data(), got);
    pos_ = 0;
    return got > 0;
  } catch (...) {
    failure_ = std::current_exception();
    return false;
  }
}

size_t CodecInput::Read(uint8_t* out, size_t n) noexcept {
  size_t have = 0;
  while (have < n) {
    if (pos_ == data_.size() && !Refill()) {
      if (!failure_) truncated_ = true;
      break;
    }
    const size_t k = std::min(n - have, data_.size() - pos_);
    std::memcpy(out + have, data_.data() + pos_, k);
    pos_ += k;
    have += k;
  }
  return have;
}

size_t CodecInput::ReadAt(uint64_t offset, uint8_t* out, size_t n) noexcept {
  if (file_ == nullptr) {
    if (offset >= data_.size()) return 0;
    const size_t k = std::min(n, data_.size() - static_cast<size_t>(offset));
    std::memcpy(out, data_.data() + offset, k);
    return k;
  }
  if (failure_) return 0;
  try {
    return file_->ReadAt(offset, out, n);
  } catch (...) {
    failure_ = std::current_exception();
    return 0;
  }
}

}  // namespace lienzo::rt::picture
