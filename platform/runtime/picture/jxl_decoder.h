#pragma once
// JPEG XL through libjxl: the bare codestream and the container, lossless
// and lossy, with or without alpha, the first frame of an animation, turned
// upright by the codestream's own orientation (which a JPEG XL file keeps in
// step with its EXIF orientation).
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

// The codestream signature (FF 0A) or the container's signature box.
bool SniffJxl(ByteSpan data);

// Decodes into `sink` with straight alpha; transparent when the picture has
// alpha. A file cut short is incomplete; a declared size over the bounds
// raises 7 before any pixel is decoded. For a lossy picture shown at most a
// 24th of its size on both sides (RasterSink::shown), only its 1:8 image of
// block averages is decoded (as a 1/8 JPEG decode keeps only each block's
// mean), brought back to the full size by libjxl.
DecodeResult DecodeJxl(ByteSpan data, RasterSink& sink);

}  // namespace lienzo::rt::picture
