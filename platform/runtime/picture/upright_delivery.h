#pragma once
// A picture decoded whole as stored, handed to a sink upright: streamed a
// band of rows at a time when the sink averages them as they come, else
// turned into the sink's own raster.
#include <cstdint>

#include "platform/gdi/orientation.h"
#include "platform/runtime/picture/colour_profile.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

enum class ChannelOrder { kBgra, kRgba };

// `stored` holds 4-byte pixels in `order`; what reaches the sink is BGRA,
// converted by `colour` (when there is one) to sRGB row by row before the
// sink averages anything. `turn` shows it upright. `transparent` as in
// RasterSink::StreamRows. The upright size is checked against the bounds
// first.
void DeliverUpright(const Raster& stored, const gdi::Orientation& turn, ChannelOrder order,
                    bool transparent, const ColourTransform* colour, RasterSink& sink);

// The rows of `r` (BGRA) converted by `colour`; nothing without one.
void ConvertRows(const Raster& r, const ColourTransform* colour);

// Red and blue exchanged in `width` pixels.
void SwapRedBlue(uint8_t* row, int32_t width);

}  // namespace lienzo::rt::picture
