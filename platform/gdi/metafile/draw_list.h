#pragma once
// The drawing subset a metafile can hold here: what the drawing layer itself
// can draw. Both file formats (Windows and enhanced metafiles) parse into a
// DrawList; playing, measuring and converting all work on it.
//
// Supported records
//   Windows metafile: SETWINDOWORG, SETWINDOWEXT, SETPIXEL, STRETCHDIB,
//     DIBSTRETCHBLT, DIBBITBLT, CREATEBRUSHINDIRECT, SELECTOBJECT,
//     DELETEOBJECT, RECTANGLE (filled with the selected solid brush), EOF;
//     every other object-creating record takes its slot in the object table.
//   Enhanced metafile: HEADER, SETWINDOWORGEX, SETWINDOWEXTEX, SETPIXELV,
//     STRETCHDIBITS, CREATEBRUSHINDIRECT, SELECTOBJECT (stock brushes too),
//     DELETEOBJECT, RECTANGLE, EOF.
// Records outside the subset are skipped, as a player skips what it cannot
// draw; records that are malformed (sizes or offsets outside the file) make
// the whole metafile invalid. Device-independent bitmaps inside records are
// uncompressed (BI_RGB, or BI_BITFIELDS at 16/32 bits) of 1 to 8, 16, 24 or
// 32 bits; compressed ones are skipped.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/gdi.h"

namespace lienzo::gdi::detail {

// An uncompressed device-independent bitmap copied out of a record.
struct RecordDib {
  BITMAPINFO info{};  // header and colour table (or masks)
  std::vector<uint8_t> bits;
};

struct DrawOp {
  enum class Type { StretchDib, SetPixel, FillRect };
  Type type = Type::SetPixel;
  // Destination in logical units: x, y, width, height (negative extents mirror).
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  // Source rectangle inside the bitmap (StretchDib).
  int32_t sx = 0, sy = 0, scx = 0, scy = 0;
  COLORREF color = 0;
  std::shared_ptr<const RecordDib> dib;
};

struct DrawList {
  std::vector<DrawOp> ops;
  bool hasWindowExt = false;
  int32_t winOrgX = 0, winOrgY = 0;
  int32_t winExtX = 0, winExtY = 0;
};

// Inclusive device bounds of everything the list draws; nullopt when it draws nothing.
std::optional<RECT> BoundsOf(const DrawList& list);

// Maximum pixels of one bitmap inside a record; larger ones make the file invalid.
inline constexpr int64_t kMaxRecordDibPixels = int64_t{1} << 26;

// Reads a BITMAPINFO plus bits from a record; nullopt for a malformed or
// unsupported (compressed) bitmap. `bmi`/`bits` are offsets into `data`.
std::optional<RecordDib> ReadRecordDib(const uint8_t* data, size_t size, size_t bmiOffset,
                                       size_t bmiSize, size_t bitsOffset, size_t bitsSize);

}  // namespace lienzo::gdi::detail
