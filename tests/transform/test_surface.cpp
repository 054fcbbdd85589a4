/*
 * Builds filled memory surfaces and translates between letter pictures and pixels. Paint and Read
 * share LetterColour, so both directions agree on the colours.
 */
#include "tests/transform/test_surface.h"

namespace lienzo::testing {

TestSurface::TestSurface(int32_t width, int32_t height, gdi::COLORREF fill)
    : width_(width), height_(height) {
  const gdi::HWND desktop = gdi::GetDesktopWindow();
  const gdi::HDC screen = gdi::GetDC(desktop);
  bitmap_.reset(gdi::CreateCompatibleBitmap(screen, width, height));
  dc_.reset(gdi::CreateCompatibleDC(screen));
  gdi::ReleaseDC(desktop, screen);
  // If either creation failed, nothing is selected, so ok() is false and the fill is skipped.
  if (dc_ && bitmap_) selection_ = gdi::SelectionScope(dc_.get(), bitmap_.get());
  if (ok()) {
    const gdi::RECT all{0, 0, width, height};
    gdi::FillRectColor(dc_.get(), &all, fill);
  }
}

gdi::COLORREF LetterColour(char letter) {
  if (letter == '.') return kBackground;
  const auto n = static_cast<uint8_t>(letter);
  // The cast wraps n * 7 modulo 256: 'a' is 97, so 679 becomes 167 and the colour is RGB(97, 158,
  // 167).
  return gdi::RGB(n, static_cast<uint8_t>(255 - n), static_cast<uint8_t>(n * 7));
}

void Paint(gdi::HDC dc, std::string_view picture) {
  int32_t x = 0;
  int32_t y = 0;
  for (char c : picture) {
    if (c == '|') {
      x = 0;
      ++y;
      continue;
    }
    gdi::SetPixelV(dc, x++, y, LetterColour(c));
  }
}

std::string Read(gdi::HDC dc, int32_t width, int32_t height) {
  std::string out;
  for (int32_t y = 0; y < height; ++y) {
    if (y > 0) out += '|';
    for (int32_t x = 0; x < width; ++x) {
      const gdi::COLORREF c = gdi::GetPixel(dc, x, y);
      char letter = '?';
      if (c == kBackground) {
        letter = '.';
      } else {
        // Red differs for each letter, so at most one matches; a capital, which Paint accepts,
        // reads back as '?'.
        for (char l = 'a'; l <= 'z'; ++l) {
          if (LetterColour(l) == c) letter = l;
        }
      }
      out += letter;
    }
  }
  return out;
}

}  // namespace lienzo::testing
