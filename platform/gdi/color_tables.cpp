/*
 * Builds the fixed tables at compile time and hands out references to them, so callers share one
 * read-only copy. The halftone and twenty-colour tables draw on the same two arrays of ten, which
 * keeps their shared colours identical.
 */
#include "platform/gdi/color_tables.h"

namespace lienzo::gdi::detail {
namespace {

// Components must be 0 to 255; a larger one would spill into its neighbour.
constexpr uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) {
  return (r << 16) | (g << 8) | b;
}

constexpr std::array<uint32_t, 10> kStaticLow = {
    Pack(0, 0, 0),       Pack(128, 0, 0),     Pack(0, 128, 0),   Pack(128, 128, 0),
    Pack(0, 0, 128),     Pack(128, 0, 128),   Pack(0, 128, 128), Pack(192, 192, 192),
    Pack(192, 220, 192), Pack(166, 202, 240),
};
constexpr std::array<uint32_t, 10> kStaticHigh = {
    Pack(255, 251, 240), Pack(160, 160, 164), Pack(128, 128, 128), Pack(255, 0, 0),
    Pack(0, 255, 0),     Pack(255, 255, 0),   Pack(0, 0, 255),     Pack(255, 0, 255),
    Pack(0, 255, 255),   Pack(255, 255, 255),
};

constexpr std::array<uint32_t, 256> MakeHalftone() {
  std::array<uint32_t, 256> t{};
  for (int i = 0; i < 10; ++i) t[i] = kStaticLow[i];
  // The last cube entry is 10 + 180 + 30 + 5 = 225, just below the greys.
  for (uint32_t r = 0; r < 6; ++r)
    for (uint32_t g = 0; g < 6; ++g)
      for (uint32_t b = 0; b < 6; ++b) t[10 + 36 * r + 6 * g + b] = Pack(51 * r, 51 * g, 51 * b);
  for (uint32_t i = 1; i <= 20; ++i) {
    // Adding half the divisor rounds to nearest: i = 20 gives 10221 / 42 = 243, where plain 5100 /
    // 21 would truncate to 242.
    const uint32_t v = (255 * i * 2 + 21) / 42;  // round(255 * i / 21)
    t[225 + i] = Pack(v, v, v);
  }
  for (int i = 0; i < 10; ++i) t[246 + i] = kStaticHigh[i];
  return t;
}

constexpr std::array<uint32_t, 256> kHalftone = MakeHalftone();

constexpr std::array<uint32_t, 20> MakeStatic() {
  std::array<uint32_t, 20> t{};
  for (int i = 0; i < 10; ++i) {
    t[i] = kStaticLow[i];
    // Entry 10 + i here equals halftone entry 246 + i.
    t[10 + i] = kStaticHigh[i];
  }
  return t;
}
constexpr std::array<uint32_t, 20> kStatic = MakeStatic();

// Entries 0 to 7 repeat kStaticLow's first eight and 8 to 15 repeat kStaticHigh's last eight,
// written out separately, so a changed colour must be edited in both places.
constexpr std::array<uint32_t, 16> kStandard16 = {
    Pack(0, 0, 0),       Pack(128, 0, 0),   Pack(0, 128, 0),   Pack(128, 128, 0),
    Pack(0, 0, 128),     Pack(128, 0, 128), Pack(0, 128, 128), Pack(192, 192, 192),
    Pack(128, 128, 128), Pack(255, 0, 0),   Pack(0, 255, 0),   Pack(255, 255, 0),
    Pack(0, 0, 255),     Pack(255, 0, 255), Pack(0, 255, 255), Pack(255, 255, 255),
};

}  // namespace

const std::array<uint32_t, 256>& HalftoneColors() {
  return kHalftone;
}
const std::array<uint32_t, 20>& StaticColors() {
  return kStatic;
}
const std::array<uint32_t, 16>& StandardColors16() {
  return kStandard16;
}

}  // namespace lienzo::gdi::detail
