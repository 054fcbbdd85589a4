/*
 * Builds the whole file in one zero-filled string sized up front, so header fields left at zero
 * and row padding need no writes. The overload taking a list wraps it in a lookup and calls the
 * other.
 */
#include "tests/support/bmp_file.h"

namespace lienzo::testing {

std::string Bmp24(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& rgb) {
  // Rows are padded to a multiple of 4 bytes: a width of 3 needs 9 and takes 12.
  const size_t rowBytes = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  std::string b(54 + rowBytes * static_cast<size_t>(h), '\0');
  auto put = [&b](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, static_cast<uint32_t>(b.size()), 4);
  put(10, 54, 4), put(14, 40, 4);
  put(18, static_cast<uint32_t>(w), 4), put(22, static_cast<uint32_t>(h), 4);
  put(26, 1, 2), put(28, 24, 2);
  put(34, static_cast<uint32_t>(rowBytes * h), 4);
  put(38, 2835, 4), put(42, 2835, 4);  // 72 dpi
  for (int32_t y = 0; y < h; ++y) {
    // The bottom row is stored first, so with h = 2 row 0 goes second.
    const size_t row = 54 + static_cast<size_t>(h - 1 - y) * rowBytes;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = rgb(x, y);
      const size_t at = row + static_cast<size_t>(x) * 3;
      b[at] = static_cast<char>(c), b[at + 1] = static_cast<char>(c >> 8);
      b[at + 2] = static_cast<char>(c >> 16);
    }
  }
  return b;
}

std::string Bmp24(int32_t w, int32_t h, const std::vector<uint32_t>& rgbTopDown) {
  return Bmp24(w, h, [&](int32_t x, int32_t y) {
    return rgbTopDown[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
  });
}

}  // namespace lienzo::testing
