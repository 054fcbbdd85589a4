#pragma once
// The EXIF orientation of a photograph (IFD0 tag 0x0112) and the turn that
// shows it upright.
#include <cstdint>

#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

// The orientation in the body of an APP1 segment (starting at "Exif\0\0"),
// 1..8; 1 (as stored) when the segment is not EXIF, is malformed, or holds
// no orientation or an out-of-range one. Both byte orders; every offset checked.
int32_t ParseExifOrientation(ByteSpan app1);

// Orientations 5 to 8 swap width and height.
inline bool OrientationSwapsSides(int32_t orientation) {
  return orientation >= 5 && orientation <= 8;
}

// Writes `src` (as stored) into `dst` turned upright; `dst` has the turned size.
void ApplyOrientation(const Raster& src, int32_t orientation, const Raster& dst);

// Row `y` of the upright picture alone, into `out` (the turned width times 4
// bytes): for a sink that takes the upright rows one at a time.
void UprightRow(const Raster& src, int32_t orientation, int32_t y, uint8_t* out);

// Rows y0 to y0 + count - 1 of the upright picture into out[0] to
// out[count - 1], the same pixels UprightRow gives. For a turn across the
// diagonal (5 to 8) an upright row is a stored column, so the rows are taken
// together, a stored row at a time, reading `src` in the order it is held
// rather than one pixel per stored row for each upright row.
void UprightRows(const Raster& src, int32_t orientation, int32_t y0, int32_t count,
                 uint8_t* const* out);

}  // namespace lienzo::rt::picture
