#pragma once
// Device-independent bitmaps as stored in BMP files and icon resources: the
// header (OS/2 core, info, V4, V5), its colour masks and colour table, and
// the pixel bits (1, 4, 8, 16, 24, 32 bits; RLE4, RLE8, bit fields).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

struct DibInfo {
  int32_t width = 0;
  int32_t height = 0;  // rows, always positive
  bool topDown = false;
  uint16_t bitCount = 0;
  uint32_t compression = 0;  // BI_RGB, BI_RLE8, BI_RLE4 or BI_BITFIELDS
  // Red, green, blue and alpha masks for 16 and 32 bits (alpha 0: opaque).
  std::array<uint32_t, 4> masks{};
  // Icons keep alpha in the fourth byte of plain 32-bit pixels.
  bool alphaInFourthByte = false;
  uint32_t paletteCount = 0;
  std::array<std::array<uint8_t, 4>, 256> palette{};  // blue, green, red, 255
  size_t headerEnd = 0;                               // bytes of header, masks and colour table
};

// Parses the header at the start of `dib`. `tableLimit`, when given, is where
// the pixel bits begin: the colour table is cut there if it would reach past
// it. Empty for anything malformed or unsupported; a size over the bounds
// fails with 7 before anything is allocated.
std::optional<DibInfo> ParseDibHeader(ByteSpan dib, std::optional<size_t> tableLimit);

// Decodes `bits` into `sink`. Colour indices beyond the table are black;
// pixels that run-length data skips (delta and end-of-line escapes) take
// colour 0. Bits that end early, or run-length data without its end escape,
// are incomplete. An alpha mask whose bits are clear in every pixel is taken
// for an opaque picture; transparent when the pixels carry alpha.
DecodeResult DecodeDibBits(const DibInfo& info, ByteSpan bits, RasterSink& sink);

// Whether the plain rows of `info` may go one at a time when a sink streams
// them: uncompressed, without an alpha mask (whose meaning depends on every
// pixel, so it needs the whole raster). Run-length data streams as well, from
// its bits in memory, since its lines only move down.
bool DibRowsStream(const DibInfo& info);
// The order the rows are stored in.
RowOrder DibRowOrder(const DibInfo& info);
// Bits that hold every row of `info`.
bool DibBitsComplete(const DibInfo& info, uint64_t bitsBytes);
// The rows of a DibRowsStream picture into `rows` as they are stored, each
// read by `readRow(buffer)` (DibRowBytes bytes; false when the bits end
// early, which is incomplete).
DecodeResult StreamDibRows(const DibInfo& info, const std::function<bool(uint8_t*)>& readRow,
                           RowSink& rows);

// Bytes in one uncompressed row: rounded up to whole 32-bit words.
inline int64_t DibRowBytes(int64_t width, int64_t bitCount) {
  return (width * bitCount + 31) / 32 * 4;
}

}  // namespace lienzo::rt::picture
