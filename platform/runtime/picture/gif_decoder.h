#pragma once
// GIF through giflib: the first frame, placed on the logical screen.
#include "platform/runtime/picture/codec_input.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

bool SniffGif(ByteSpan data);

// The raster has the logical screen's size (the frame's extent when the
// screen is declared empty). The first frame is drawn at its offset, clipped
// to the screen; its transparent index (graphics control extension) and the
// screen outside the frame are transparent. The file's background colour
// index is ignored, as browsers do. Later frames are not read. The result is
// always taken for transparent. A frame whose data ends early is incomplete.
DecodeResult DecodeGif(ByteSpan data, RasterSink& sink);
// The same from an input read as it goes (a read failure raises its error).
DecodeResult DecodeGif(CodecInput& input, RasterSink& sink);

}  // namespace lienzo::rt::picture
