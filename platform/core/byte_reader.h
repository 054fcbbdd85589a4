#pragma once
// Bounds-checked reads of little- and big-endian fields from bytes of
// untrusted files, so that no parser indexes outside its input. Two ways to
// read, for two kinds of parser:
//   - at an offset: U8/U16/U32/I16/I32(offset, &out) return false for a read
//     past the end and leave `out` alone (headers with fixed fields);
//   - from a cursor: u8()/u16()/u32()/i16()/i32() read at pos() and move on;
//     a read past the end yields 0 and clears ok() for good, so a parser of
//     a record checks ok() once at its end (metafile records).
#include <cstddef>
#include <cstdint>
#include <span>

namespace lienzo::rt {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data, bool bigEndian = false)
      : data_(data), big_(bigEndian) {}
  ByteReader(const uint8_t* data, size_t size) : ByteReader(std::span<const uint8_t>(data, size)) {}

  size_t size() const { return data_.size(); }
  bool Has(size_t offset, size_t count) const {
    return offset <= data_.size() && count <= data_.size() - offset;
  }

  bool U8(size_t off, uint8_t* out) const {
    if (!Has(off, 1)) return false;
    *out = data_[off];
    return true;
  }
  bool U16(size_t off, uint16_t* out) const {
    if (!Has(off, 2)) return false;
    *out = static_cast<uint16_t>(Field(off, 2));
    return true;
  }
  bool U32(size_t off, uint32_t* out) const {
    if (!Has(off, 4)) return false;
    *out = static_cast<uint32_t>(Field(off, 4));
    return true;
  }
  bool I16(size_t off, int16_t* out) const {
    uint16_t v;
    if (!U16(off, &v)) return false;
    *out = static_cast<int16_t>(v);
    return true;
  }
  bool I32(size_t off, int32_t* out) const {
    uint32_t v;
    if (!U32(off, &v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }

  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t remaining() const { return pos_ <= data_.size() ? data_.size() - pos_ : 0; }
  const uint8_t* at(size_t offset) const {
    return offset <= data_.size() ? data_.data() + offset : nullptr;
  }
  void seek(size_t offset) {
    if (offset > data_.size())
      ok_ = false;
    else
      pos_ = offset;
  }
  void skip(size_t n) { seek(n > remaining() ? data_.size() + 1 : pos_ + n); }

  uint8_t u8() { return static_cast<uint8_t>(Take(1)); }
  uint16_t u16() { return static_cast<uint16_t>(Take(2)); }
  uint32_t u32() { return static_cast<uint32_t>(Take(4)); }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  int32_t i32() { return static_cast<int32_t>(u32()); }

 private:
  // The `n`-byte field at `off`, which the caller checked is there.
  uint64_t Field(size_t off, size_t n) const {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint64_t b = data_[off + i];
      v |= big_ ? b << (8 * (n - 1 - i)) : b << (8 * i);
    }
    return v;
  }
  uint64_t Take(size_t n) {
    if (!ok_ || n > remaining()) {
      ok_ = false;
      return 0;
    }
    const uint64_t v = Field(pos_, n);
    pos_ += n;
    return v;
  }

  std::span<const uint8_t> data_;
  bool big_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace lienzo::rt
