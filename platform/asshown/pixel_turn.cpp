#include "platform/asshown/pixel_turn.h"

#include <cstring>

namespace lienzo::asshown {

void TurnPixels(const uint8_t* src, int32_t w, int32_t h, size_t srcStride, size_t pixelBytes,
                const Turn& turn, uint8_t* dst, size_t dstStride) {
  const int32_t tw = turn.SwapsSides() ? h : w;
  const int32_t th = turn.SwapsSides() ? w : h;
  const SourceMap m = MapToSource(turn, w, h);
  // Along a turned row the source moves by a fixed step of bytes.
  const ptrdiff_t stepX = static_cast<ptrdiff_t>(m.ax * static_cast<int64_t>(pixelBytes) +
                                                 m.bx * static_cast<int64_t>(srcStride));
  for (int32_t y = 0; y < th; ++y) {
    const int64_t sx = m.ox + m.ay * y;
    const int64_t sy = m.oy + m.by * y;
    // Offsets stay integers: stepping a pointer past either end of a row would
    // be undefined even if it were never read.
    int64_t from = sy * static_cast<int64_t>(srcStride) + sx * static_cast<int64_t>(pixelBytes);
    uint8_t* to = dst + static_cast<size_t>(y) * dstStride;
    if (stepX == static_cast<ptrdiff_t>(pixelBytes)) {
      std::memcpy(to, src + from, static_cast<size_t>(tw) * pixelBytes);
      continue;
    }
    for (int32_t x = 0; x < tw; ++x, from += stepX, to += pixelBytes) {
      std::memcpy(to, src + from, pixelBytes);
    }
  }
}

}  // namespace lienzo::asshown
