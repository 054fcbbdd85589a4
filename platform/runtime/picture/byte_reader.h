#pragma once
// Bounds-checked reads of little- and big-endian fields from a byte span: a
// read past the end returns false and leaves the output alone, so parsers of
// untrusted headers never index outside their input.
#include <cstddef>
#include <cstdint>
#include <span>

namespace lienzo::rt::picture {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data, bool bigEndian = false)
      : data_(data), big_(bigEndian) {}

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
    const uint8_t* p = data_.data() + off;
    *out = big_ ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
    return true;
  }
  bool U32(size_t off, uint32_t* out) const {
    if (!Has(off, 4)) return false;
    const uint8_t* p = data_.data() + off;
    *out = big_ ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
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
  // The `count` bytes at `off`, or an empty span when they are not all there.
  std::span<const uint8_t> Sub(size_t off, size_t count) const {
    return Has(off, count) ? data_.subspan(off, count) : std::span<const uint8_t>();
  }

 private:
  std::span<const uint8_t> data_;
  bool big_;
};

}  // namespace lienzo::rt::picture
