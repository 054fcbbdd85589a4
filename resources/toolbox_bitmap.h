#pragma once
// The toolbox image as a BMP file image.
#include <cstdint>
#include <vector>

namespace lienzo::detail {

inline constexpr int32_t kToolboxWidth = 16;
inline constexpr int32_t kToolboxHeight = 15;

std::vector<uint8_t> BuildToolboxBitmapFile();

}  // namespace lienzo::detail
