#pragma once
// Test helpers: the decoded references (PAM, 8-bit RGBA) written beside the
// fixtures, and the pixels of a loaded picture.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace lienzo::rt::picture::testing {

std::string FixturePath(const std::string& name);
std::vector<uint8_t> ReadBytes(const std::string& path);

struct Rgba {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // r, g, b, a
  const uint8_t* At(int32_t x, int32_t y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};
// Reads a P7 RGB_ALPHA file; fails the current test on a malformed one.
Rgba ReadPam(const std::string& path);

// A bitmap's pixels as RGBA, top row first (through the drawing layer's pixel view).
bool BitmapPixels(gdi::HBITMAP bmp, Rgba* out);

}  // namespace lienzo::rt::picture::testing
