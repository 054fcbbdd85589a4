#pragma once
// WebP through libwebp: lossy, lossless, with or without alpha. An animated
// file is refused (481): there is no single picture to show.
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

bool SniffWebp(ByteSpan data);

// Decodes into `sink` with straight alpha; transparent when it has alpha.
DecodeResult DecodeWebp(ByteSpan data, RasterSink& sink);

}  // namespace lienzo::rt::picture
