#pragma once
// Direct pixel access for the platform layer's own code (picture decoders,
// hosts reading what a surface shows). The control's logic never uses this:
// it draws through the calls of gdi.h only.
#include <cstdint>

#include "platform/gdi/gdi.h"

namespace lienzo::gdi {

// A view of a bitmap's pixel rows, top row first. `stride` is the distance in
// bytes from one row to the one below it (negative for bottom-up sections).
struct PixelView {
  uint8_t* top = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  int32_t bitsPixel = 0;  // 1, 4, 8, 16, 24 or 32 (32 = BGRX / BGRA bytes)
};

// Fills `out` for a live bitmap. A section's view stays valid while the
// section lives; a device bitmap's only until the next drawing call, since a
// block copy from a work bitmap may hand the device bitmap other memory.
bool AccessPixels(HBITMAP bmp, PixelView* out);
// The bitmap currently selected into a surface (the stock bitmap included), or 0.
HBITMAP GetSelectedBitmap(HDC hdc);
// The pixel size of what a surface draws on (its selected bitmap), false for a bad handle.
bool GetSurfaceSize(HDC hdc, int32_t* width, int32_t* height);

}  // namespace lienzo::gdi
