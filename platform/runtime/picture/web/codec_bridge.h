#pragma once
// The page's side of a decoder that lives in a WebAssembly module of its own
// (lienzo-NAME.wasm beside lienzo.wasm, codec_module_entry.cpp): fetched and
// compiled the first time a picture needs it, once per page, and waited for
// with the module suspended, as a yield waits.
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

// Decodes `data` in the codec module `name` into `sink`, as the decoder would
// natively: incomplete, invalid, or decoded with the picture upright; the
// rows go to StreamRows when the sink takes them so, else into Allocate. The
// module's own failures are raised as it gives them (7, 481); a module that
// cannot be fetched is 53, one that cannot be compiled or started 48, each
// naming its address.
DecodeResult DecodeInCodecModule(const char* name, ByteSpan data, RasterSink& sink);

}  // namespace lienzo::rt::picture
