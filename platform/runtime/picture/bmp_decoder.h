#pragma once
// BMP files: a 14-byte file header, then a device-independent bitmap.
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

bool SniffBmp(ByteSpan data);

// The pixel bits start where the file header's offset says; an offset outside
// the file, or one inside the header, fails with 481. Returns whether the
// picture carries alpha (bit fields with an alpha mask).
bool DecodeBmp(ByteSpan data, RasterSink& sink);

}  // namespace lienzo::rt::picture
