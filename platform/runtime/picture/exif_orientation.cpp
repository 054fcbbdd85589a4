/*
 * Finds the orientation number in an APP1 body by walking the entries of its first TIFF directory,
 * and turns stored four-byte pixels upright through gdi::TurnPixels, either whole or a band of
 * rows at a time.
 */
#include "platform/runtime/picture/exif_orientation.h"

#include <cstring>

#include "platform/core/byte_reader.h"
#include "platform/gdi/turn_pixels.h"

namespace lienzo::rt::picture {

int32_t ParseExifOrientation(ByteSpan app1) {
  static constexpr uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (app1.size() < 6 || std::memcmp(app1.data(), kExif, 6) != 0) return 1;
  // TIFF offsets count from the byte-order mark, so the reader must start after the six-byte
  // prefix.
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
    // Entries of 12 bytes follow a 16-bit count: with ifd0 = 8, entry 1 starts at 8 + 2 + 12 = 22.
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

void UprightRows(const Raster& src, const gdi::Orientation& turn, int32_t y0, int32_t count,
                 uint8_t* out, ptrdiff_t outStride) {
  gdi::TurnPixels(gdi::PixelBlock{src.top, src.stride, src.width, src.height}, 4, turn, out,
                  outStride, y0, count);
}

void ApplyOrientation(const Raster& src, const gdi::Orientation& turn, const Raster& dst) {
  // The whole picture is one band, counted in rows of the turned height, not the stored one.
  UprightRows(src, turn, 0, dst.height, dst.top, dst.stride);
}

}  // namespace lienzo::rt::picture
