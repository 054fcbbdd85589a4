#pragma once
// Shared pieces of the drawing-layer tests: the leak-checked fixture, and a
// "surface + bitmap" set-up built from the drawing layer's owners.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_access.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/gdi/owners.h"
#include "tests/support/leak_check.h"

namespace lienzo::gdi::test {

using GdiTest = lienzo::testing::LeakCheckedTest;

// A section description with an optional colour table or masks.
inline BITMAPINFO SectionInfo(int32_t width, int32_t height, uint16_t bits,
                              uint32_t compression = BI_RGB) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bits;
  info.bmiHeader.biCompression = compression;
  return info;
}

inline void SetMasks(BITMAPINFO* info, uint32_t r, uint32_t g, uint32_t b) {
  const uint32_t masks[3] = {r, g, b};
  std::memcpy(info->bmiColors, masks, sizeof masks);
}

inline void SetColor(BITMAPINFO* info, int index, COLORREF c) {
  info->bmiColors[index] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
}

// A memory surface with one bitmap selected (when both were made); the owners
// give everything back in the layer's order: the stock bitmap goes back, the
// bitmap is deleted, then the surface.
class Canvas {
 public:
  Canvas() = default;
  Canvas(HDC dc, HBITMAP bmp) : dc_(dc), bmp_(bmp) {
    if (dc != 0 && bmp != 0) selection_ = SelectionScope(dc, bmp);
  }
  Canvas(Canvas&&) noexcept = default;
  // Member by member, an assignment would delete the surface before its bitmap.
  Canvas& operator=(Canvas&&) = delete;

  static Canvas Screen(int32_t w, int32_t h) {
    return Canvas(CreateCompatibleDC(0), CreateCompatibleBitmap(0, w, h));
  }
  static Canvas Section(const BITMAPINFO& info) {
    HDC dc = CreateCompatibleDC(0);
    return Canvas(dc, CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, 0, 0));
  }

  HDC dc() const { return dc_.get(); }
  HBITMAP bmp() const { return bmp_.get(); }
  bool ok() const { return dc_ && bmp_ && selection_; }

 private:
  UniqueDc dc_;
  UniqueBitmap bmp_;
  SelectionScope selection_;
};

}  // namespace lienzo::gdi::test
