#pragma once
// PNG through libpng: every colour type and bit depth, tRNS, interlacing.
#include "platform/runtime/picture/codec_input.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

bool SniffPng(ByteSpan data);

// Decodes into `sink` with straight (not premultiplied) alpha; 16-bit samples
// are scaled to 8 bits with rounding; transparent when the picture carries
// alpha or tRNS. A file cut inside its image data is incomplete; chunks after
// the image data are not read.
DecodeResult DecodePng(ByteSpan data, RasterSink& sink);
// The same from an input read as it goes (a read failure raises its error).
DecodeResult DecodePng(CodecInput& input, RasterSink& sink);

// The size in the IHDR chunk, without decoding (for choosing an icon entry).
bool PeekPngSize(ByteSpan data, int32_t* width, int32_t* height, int32_t* bitsPixel);

}  // namespace lienzo::rt::picture
