/*
 * Walks a borrowed byte buffer with a cursor, and builds an owned one by appending. The typed
 * reads all go through one bounds-checked step, and a failure is sticky: once the flag is set
 * nothing here clears it, and later reads yield 0.
 */
#pragma once
// Bounds-checked little-endian reading and writing of metafile bytes. A read
// past the end never touches memory outside the buffer: it sets the reader's
// failure flag and yields 0, so a parser checks ok() once per record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lienzo::gdi::detail {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return pos_ <= size_ ? size_ - pos_ : 0; }
  // An offset equal to the size is accepted and gives the one-past-the-end pointer, so a non-null
  // result does not promise a readable byte.
  const uint8_t* at(size_t offset) const { return offset <= size_ ? data_ + offset : nullptr; }

  void seek(size_t offset) {
    if (offset > size_)
      ok_ = false;
    else
      pos_ = offset;
  }
  // Comparing with remaining() first keeps pos_ + n from wrapping; an overlong skip becomes a seek
  // past the end, which sets the flag and leaves the cursor in place.
  void skip(size_t n) { seek(n > remaining() ? size_ + 1 : pos_ + n); }

  uint8_t u8() { return static_cast<uint8_t>(take(1)); }
  uint16_t u16() { return static_cast<uint16_t>(take(2)); }
  uint32_t u32() { return static_cast<uint32_t>(take(4)); }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  int32_t i32() { return static_cast<int32_t>(u32()); }

 private:
  // Bytes 34 12 (hex) read as two give 0x34 | 0x12 << 8 = 0x1234. A failed read consumes nothing.
  uint64_t take(size_t n) {
    if (!ok_ || n > remaining()) {
      ok_ = false;
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += n;
    return v;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  void u8(uint8_t v) { bytes_.push_back(v); }
  void u16(uint16_t v) { put(v, 2); }
  void u32(uint32_t v) { put(v, 4); }
  void i32(int32_t v) { put(static_cast<uint32_t>(v), 4); }
  void raw(const uint8_t* p, size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
  void pad4() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  // Overwrites four bytes already written, so offset + 4 must not exceed size().
  void patch32(size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  size_t size() const { return bytes_.size(); }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  void put(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace lienzo::gdi::detail
