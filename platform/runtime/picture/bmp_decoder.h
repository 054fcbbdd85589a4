#pragma once
// BMP files: a 14-byte file header, then a device-independent bitmap.
#include "platform/runtime/picture/codec_input.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

bool SniffBmp(ByteSpan data);

// The pixel bits start where the file header's offset says; an offset past
// the end of the file is incomplete, one inside the file header invalid, as
// is bits that overlap the bitmap header. Transparent when the
// picture carries alpha (bit fields with an alpha mask).
DecodeResult DecodeBmp(ByteSpan data, RasterSink& sink);
// The same from an input read as it goes: the headers and colour table first,
// then, for rows its sink takes one at a time, a stored row at a time; any
// other picture reads the rest of the input whole.
DecodeResult DecodeBmp(CodecInput& input, RasterSink& sink);

}  // namespace lienzo::rt::picture
