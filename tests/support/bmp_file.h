#pragma once
// A 24-bit bottom-up BMP written by hand, so tests get a picture without
// depending on the loader's own fixtures.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lienzo::testing {

// The bytes of a w x h BMP whose pixel (x, y) is rgb(x, y) as 0x00RRGGBB.
std::string Bmp24(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& rgb);
// The same from 0x00RRGGBB pixels listed top row first.
std::string Bmp24(int32_t w, int32_t h, const std::vector<uint32_t>& rgbTopDown);

}  // namespace lienzo::testing
