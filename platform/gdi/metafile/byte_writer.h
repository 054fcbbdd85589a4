/*
 * Builds a byte image by appending to one growing vector, low byte first whatever the host's byte
 * order. Values known only later are patched in place, and the finished buffer is moved out at the
 * end.
 */
#pragma once
// Little-endian writing of metafile bytes, and the run time's bounds-checked
// reader for parsing them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/byte_reader.h"

namespace lienzo::gdi::detail {

using rt::ByteReader;

class ByteWriter {
 public:
  void u8(uint8_t v) { bytes_.push_back(v); }
  void u16(uint16_t v) { put(v, 2); }
  void u32(uint32_t v) { put(v, 4); }
  void i32(int32_t v) { put(static_cast<uint32_t>(v), 4); }
  void raw(const uint8_t* p, size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
  // Pads relative to the buffer's start: 5 bytes grow to 8, while 8 stay 8.
  void pad4() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  // Overwrites without growing, so offset + 4 must not exceed size().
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
