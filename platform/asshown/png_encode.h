#pragma once
// What uploadAsShown sends for a picture that is no JPEG: a PNG of the
// smallest size that png_writer.h makes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lienzo::asshown {

// The w x h picture whose rows of `stride` bytes hold pixels as blue, green,
// red and alpha, as an RGBA PNG, or with `alpha` false an RGB one (the fourth
// byte is then left out). Raises rt::Error 7 when memory runs out and 481
// when the encoder fails.
std::vector<uint8_t> EncodePng(const uint8_t* bgra, int32_t w, int32_t h, size_t stride,
                               bool alpha);

}  // namespace lienzo::asshown
