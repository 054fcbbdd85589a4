#pragma once
// Turning a block of pixels held in memory.
#include <cstddef>
#include <cstdint>

#include "platform/asshown/turn.h"

namespace lienzo::asshown {

// Writes the w x h pixels of `src` (rows of `srcStride` bytes, `pixelBytes`
// bytes a pixel) turned by `turn` into `dst`, whose rows are `dstStride`
// bytes and whose size is the turned one.
void TurnPixels(const uint8_t* src, int32_t w, int32_t h, size_t srcStride, size_t pixelBytes,
                const Turn& turn, uint8_t* dst, size_t dstStride);

}  // namespace lienzo::asshown
