// The toolbox image, drawn for this control: a wooden picture frame holding a
// grey mountain with a snow cap under a cyan sky, a yellow sun and green
// ground. One hex digit per pixel, an index into the 16-colour table below.
#include "resources/toolbox_bitmap.h"

#include <array>
#include <string_view>

namespace lienzo::detail {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// The usual 16-colour set (dark colours, then their bright forms).
constexpr std::array<Rgb, 16> kPalette = {{
    {0, 0, 0},        // 0 black
    {128, 0, 0},      // 1 dark red
    {0, 128, 0},      // 2 dark green
    {128, 128, 0},    // 3 olive: the frame
    {0, 0, 128},      // 4 navy
    {128, 0, 128},    // 5 purple
    {0, 128, 128},    // 6 teal
    {192, 192, 192},  // 7 light grey
    {128, 128, 128},  // 8 grey: the mountain and the inner edge
    {255, 0, 0},      // 9 red
    {0, 255, 0},      // A green
    {255, 255, 0},    // B yellow: the sun
    {0, 0, 255},      // C blue
    {255, 0, 255},    // D magenta
    {0, 255, 255},    // E cyan: the sky
    {255, 255, 255},  // F white: the snow
}};

// Top row first.
constexpr std::array<std::string_view, kToolboxHeight> kPixels = {
    "0000000000000000",  //
    "0333333333333330",  //
    "0333333333333330",  //
    "0338888888888330",  //
    "0338EEEEEBBE8330",  //
    "0338EEEEEBBE8330",  //
    "0338EEEFEEEE8330",  //
    "0338EE8F8EEE8330",  //
    "0338E88888EE8330",  //
    "03388888888A8330",  //
    "0338222222228330",  //
    "0338888888888330",  //
    "0333333333333330",  //
    "0333333333333330",  //
    "0000000000000000",  //
};

uint8_t Nibble(char c) {
  return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10);
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> BuildToolboxBitmapFile() {
  constexpr uint32_t kHeaderBytes = 14 + 40 + 16 * 4;
  constexpr uint32_t kStride = ((kToolboxWidth * 4 + 31) / 32) * 4;
  constexpr uint32_t kImageBytes = kStride * kToolboxHeight;

  std::vector<uint8_t> out;
  out.reserve(kHeaderBytes + kImageBytes);
  // File header.
  out.push_back('B');
  out.push_back('M');
  Put32(out, kHeaderBytes + kImageBytes);
  Put32(out, 0);
  Put32(out, kHeaderBytes);
  // Info header: bottom-up rows, 4 bits per pixel, uncompressed.
  Put32(out, 40);
  Put32(out, kToolboxWidth);
  Put32(out, kToolboxHeight);
  Put16(out, 1);
  Put16(out, 4);
  Put32(out, 0);
  Put32(out, kImageBytes);
  Put32(out, 3780);  // 96 dots per inch
  Put32(out, 3780);
  Put32(out, 16);
  Put32(out, 16);
  for (const Rgb& c : kPalette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  for (int32_t y = kToolboxHeight - 1; y >= 0; --y) {
    const std::string_view row = kPixels[static_cast<size_t>(y)];
    uint32_t written = 0;
    for (int32_t x = 0; x < kToolboxWidth; x += 2, ++written) {
      out.push_back(static_cast<uint8_t>((Nibble(row[static_cast<size_t>(x)]) << 4) |
                                         Nibble(row[static_cast<size_t>(x) + 1])));
    }
    for (; written < kStride; ++written) out.push_back(0);
  }
  return out;
}

}  // namespace lienzo::detail
