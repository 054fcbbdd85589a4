#pragma once
// What a loaded picture shows: its bitmap copied to the shown size as the
// control copies it (HALFTONE into a 32-bit bitmap), for the loader's tests
// that hold a picture loaded as shown against the whole picture averaged.
// Header-only: it needs the drawing layer, which only the test binaries that
// link it have.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_access.h"

namespace lienzo::testing {

struct BitmapSize {
  int32_t width = 0;
  int32_t height = 0;
};

// {0, 0} when `bmp` is no bitmap.
inline BitmapSize SizeOf(gdi::HBITMAP bmp) {
  gdi::BITMAP bm{};
  if (gdi::GetObjectA(bmp, sizeof bm, &bm) != sizeof bm) return {};
  return {bm.bmWidth, bm.bmHeight};
}

// The picture copied to w x h, as BGRX bytes including the fourth; empty when
// the copy failed. Leaves no drawing object behind.
inline std::vector<uint8_t> Shown(gdi::HBITMAP picture, int32_t w, int32_t h) {
  const BitmapSize size = SizeOf(picture);
  const gdi::HDC src = gdi::CreateCompatibleDC(0);
  const gdi::HDC dst = gdi::CreateCompatibleDC(0);
  const gdi::HBITMAP out = gdi::CreateCompatibleBitmap(0, w, h);
  const gdi::HGDIOBJ oldSrc = gdi::SelectObject(src, picture);
  const gdi::HGDIOBJ oldDst = gdi::SelectObject(dst, out);
  gdi::SetStretchBltMode(dst, gdi::HALFTONE);
  const bool ok =
      oldSrc != 0 && oldDst != 0 &&
      gdi::StretchBlt(dst, 0, 0, w, h, src, 0, 0, size.width, size.height, gdi::SRCCOPY) != 0;
  std::vector<uint8_t> bytes;
  gdi::PixelView view;
  if (ok && gdi::AccessPixels(out, &view)) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = view.top + static_cast<ptrdiff_t>(view.stride) * y;
      bytes.insert(bytes.end(), row, row + 4 * static_cast<ptrdiff_t>(w));
    }
  }
  gdi::SelectObject(src, oldSrc);
  gdi::SelectObject(dst, oldDst);
  gdi::DeleteObject(out);
  gdi::DeleteDC(src);
  gdi::DeleteDC(dst);
  return bytes;
}

}  // namespace lienzo::testing
