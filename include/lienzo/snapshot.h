#pragma once
// What the control shows, as a host reads it back.
#include <cstdint>
#include <vector>

namespace lienzo::rt {

// 32-bit 0x00RRGGBB pixels, top row first.
struct Snapshot {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

}  // namespace lienzo::rt
