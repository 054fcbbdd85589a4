#pragma once
// Turning a block of pixels held in memory: the one routine that moves pixels
// for an orientation, whoever asks (the engine's block turn, the loader's
// EXIF orientation, the as-shown upload).
//
// A turn across the diagonal reads the source down its columns; done pixel
// by pixel that is one cache miss per pixel. Here the turned picture is
// filled in square tiles small enough that the source rows of a tile stay in
// the first-level cache, and, for 4-byte pixels, four by four at a time with
// vector shuffles. Mirrors copy rows, reversed where they must be.
#include <cstddef>
#include <cstdint>

#include "platform/gdi/orientation.h"

namespace lienzo::gdi {

// What happens to the fourth byte of a 4-byte pixel (the unused byte of a
// screen-format pixel): kept as it is, as a block copy keeps it, or cleared,
// as a pixel read and written back through GetPixel and SetPixelV clears it.
enum class FourthByte : uint8_t { kKept, kCleared };

struct PixelBlock {
  const uint8_t* top = nullptr;  // first byte of the top row
  ptrdiff_t stride = 0;          // from a row to the one below (may be negative)
  int32_t width = 0;
  int32_t height = 0;
};

// Writes rows firstRow .. firstRow + rows - 1 of `src` turned by `turn` into
// `dst` (its row 0 gets turned row firstRow; rows are `dstStride` bytes
// apart); pixels are `pixelBytes` (1, 3 or 4) bytes. The whole turned picture
// is rows 0 to its height - 1 (the source's width when `turn` swaps sides).
// Nothing outside those rows' pixels is written.
void TurnPixels(const PixelBlock& src, int32_t pixelBytes, const Orientation& turn, uint8_t* dst,
                ptrdiff_t dstStride, int32_t firstRow, int32_t rows,
                FourthByte fourth = FourthByte::kKept);

// The same for a turn that keeps the sides, in place: `block` is turned
// where it stands (4-byte pixels, kept whole).
void TurnPixelsInPlace(uint8_t* top, ptrdiff_t stride, int32_t width, int32_t height,
                       const Orientation& turn);

// The whole turned picture.
inline void TurnPixels(const PixelBlock& src, int32_t pixelBytes, const Orientation& turn,
                       uint8_t* dst, ptrdiff_t dstStride, FourthByte fourth = FourthByte::kKept) {
  TurnPixels(src, pixelBytes, turn, dst, dstStride, 0, turn.SwapsSides() ? src.width : src.height,
             fourth);
}

}  // namespace lienzo::gdi
