#pragma once
// The fixed colour tables of the drawing layer, packed 0x00RRGGBB.
//
// Halftone palette (256 entries), the layout every 8-bit default table and
// CreateHalftonePalette use:
//   0..9     the first ten static colours: black, dark red, dark green, dark
//            yellow, dark blue, dark magenta, dark cyan, light grey (192),
//            money green (192,220,192), sky blue (166,202,240);
//   10..225  a 6x6x6 colour cube, index 10 + 36*r + 6*g + b, each level
//            0, 51, 102, 153, 204 or 255;
//   226..245 twenty greys between the cube's, round(255 * i / 21) for i = 1..20;
//   246..255 the last ten static colours: cream (255,251,240), medium grey
//            (160,160,164), dark grey (128), red, green, yellow, blue, magenta,
//            cyan, white.
// The default palette that a surface starts with holds the twenty static
// colours (entries 0..9 and 246..255 above). The 4-bit default table is the
// sixteen standard colours, the 1-bit one black and white.
#include <array>
#include <cstdint>

namespace lienzo::gdi::detail {

const std::array<uint32_t, 256>& HalftoneColors();
const std::array<uint32_t, 20>& StaticColors();
const std::array<uint32_t, 16>& StandardColors16();

}  // namespace lienzo::gdi::detail
