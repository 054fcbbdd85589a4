#include "platform/runtime/picture/exif_orientation.h"

#include <cstring>

#include "platform/core/byte_reader.h"

namespace lienzo::rt::picture {

int32_t ParseExifOrientation(ByteSpan app1) {
  static constexpr uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (app1.size() < 6 || std::memcmp(app1.data(), kExif, 6) != 0) return 1;
  const ByteSpan tiff = app1.subspan(6);
  if (tiff.size() < 8) return 1;
  bool big;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    big = false;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    big = true;
  } else {
    return 1;
  }
  const ByteReader r(tiff, big);
  uint16_t magic = 0;
  uint32_t ifd0 = 0;
  if (!r.U16(2, &magic) || magic != 42 || !r.U32(4, &ifd0)) return 1;
  uint16_t count = 0;
  if (!r.U16(ifd0, &count)) return 1;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = size_t{ifd0} + 2 + size_t{i} * 12;
    uint16_t tag = 0, type = 0;
    uint32_t n = 0;
    if (!r.U16(entry, &tag) || !r.U16(entry + 2, &type) || !r.U32(entry + 4, &n)) return 1;
    if (tag != 0x0112) continue;
    // SHORT, one value, held in the first two bytes of the value field.
    uint16_t value = 0;
    if (type != 3 || n < 1 || !r.U16(entry + 8, &value)) return 1;
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

void UprightRow(const Raster& src, int32_t orientation, int32_t y, uint8_t* out) {
  const int32_t w = src.width;
  const int32_t h = src.height;
  if (!OrientationSwapsSides(orientation)) {
    // A stored row, taken from the bottom up by 3 and 4, reversed by 2 and 3.
    const uint8_t* row = src.Row(orientation == 3 || orientation == 4 ? h - 1 - y : y);
    if (orientation != 2 && orientation != 3) {
      std::memcpy(out, row, size_t{4} * static_cast<size_t>(w));
      return;
    }
    for (int32_t x = 0; x < w; ++x) {
      std::memcpy(out + size_t{4} * static_cast<size_t>(x),
                  row + size_t{4} * static_cast<size_t>(w - 1 - x), 4);
    }
    return;
  }
  uint8_t* rows[1] = {out};
  UprightRows(src, orientation, y, 1, rows);
}

void UprightRows(const Raster& src, int32_t orientation, int32_t y0, int32_t count,
                 uint8_t* const* out) {
  if (!OrientationSwapsSides(orientation)) {
    for (int32_t k = 0; k < count; ++k) UprightRow(src, orientation, y0 + k, out[k]);
    return;
  }
  // Upright (x, y) is stored (sx, sy): sy follows x, sx follows y.
  const int32_t w = src.width;
  const int32_t h = src.height;
  const bool sxDown = orientation == 7 || orientation == 8;  // sx = w - 1 - y
  const bool syDown = orientation == 6 || orientation == 7;  // sy = h - 1 - x
  for (int32_t x = 0; x < h; ++x) {
    const uint8_t* row = src.Row(syDown ? h - 1 - x : x);
    for (int32_t k = 0; k < count; ++k) {
      const int32_t y = y0 + k;
      const int32_t sx = sxDown ? w - 1 - y : y;
      std::memcpy(out[k] + size_t{4} * static_cast<size_t>(x),
                  row + size_t{4} * static_cast<size_t>(sx), 4);
    }
  }
}

void ApplyOrientation(const Raster& src, int32_t orientation, const Raster& dst) {
  // Sixteen rows at a time: for a turn across the diagonal, one cache line
  // of each stored row.
  constexpr int32_t kBand = 16;
  uint8_t* rows[kBand];
  for (int32_t y0 = 0; y0 < dst.height; y0 += kBand) {
    const int32_t count = dst.height - y0 < kBand ? dst.height - y0 : kBand;
    for (int32_t k = 0; k < count; ++k) rows[k] = dst.Row(y0 + k);
    UprightRows(src, orientation, y0, count, rows);
  }
}

}  // namespace lienzo::rt::picture
