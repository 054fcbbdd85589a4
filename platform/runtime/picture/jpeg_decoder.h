#pragma once
// JPEG through libjpeg-turbo: baseline, progressive, grayscale, RGB, CMYK and
// YCCK (Adobe's inverted CMYK included), turned upright by its EXIF orientation.
#include "platform/runtime/picture/codec_input.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

bool SniffJpeg(ByteSpan data);

// Decodes into `sink` (opaque: alpha 255), one upright row at a time when
// the sink takes rows (RasterSink::StreamRows). A file that ends before its
// last scan is complete is incomplete, anything the codec refuses invalid;
// other codec warnings (stray bytes between markers, say) are tolerated.
DecodeResult DecodeJpeg(ByteSpan data, RasterSink& sink);
// The same from the file as it is read (a failed read raises 75 once the
// codec has stopped).
DecodeResult DecodeJpeg(CodecInput& input, RasterSink& sink);

}  // namespace lienzo::rt::picture
