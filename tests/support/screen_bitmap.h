#pragma once
// A bitmap in the screen's format, as a picture's colour bitmap is made, for
// the tests of the layers that take bitmaps (header-only: for the test
// programs that link the drawing layer).
#include <cstdint>

#include "platform/gdi/gdi.h"

namespace lienzo::testing {

inline gdi::HBITMAP ScreenBitmap(int32_t width, int32_t height) {
  const gdi::HWND desktop = gdi::GetDesktopWindow();
  const gdi::HDC screen = gdi::GetDC(desktop);
  const gdi::HBITMAP b = gdi::CreateCompatibleBitmap(screen, width, height);
  gdi::ReleaseDC(desktop, screen);
  return b;
}

}  // namespace lienzo::testing
