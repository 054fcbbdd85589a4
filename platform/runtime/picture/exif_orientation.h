#pragma once
// The EXIF orientation of a photograph (IFD0 tag 0x0112) and the turn that
// shows it upright. The tag's number stays at the file's edge (here and
// where a file's tag is rewritten); everything that turns pixels holds the
// gdi::Orientation it stands for.
#include <cstddef>
#include <cstdint>

#include "platform/gdi/orientation.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

// The orientation in the body of an APP1 segment (starting at "Exif\0\0"),
// 1..8; 1 (as stored) when the segment is not EXIF, is malformed, or holds
// no orientation or an out-of-range one. Both byte orders; every offset checked.
int32_t ParseExifOrientation(ByteSpan app1);

// The orientation that shows the photograph of that segment upright.
inline gdi::Orientation UprightOrientation(ByteSpan app1) {
  return gdi::FromExifTag(ParseExifOrientation(app1));
}

// Writes `src` (as stored) into `dst` turned by `turn`; `dst` has the turned size.
void ApplyOrientation(const Raster& src, const gdi::Orientation& turn, const Raster& dst);

// Rows y0 to y0 + count - 1 of the turned picture into `out`, `outStride`
// bytes apart: for a sink that takes the upright rows a few at a time.
void UprightRows(const Raster& src, const gdi::Orientation& turn, int32_t y0, int32_t count,
                 uint8_t* out, ptrdiff_t outStride);

}  // namespace lienzo::rt::picture
