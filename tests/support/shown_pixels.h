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
#include "platform/gdi/owners.h"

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
  const gdi::UniqueDc src(gdi::CreateCompatibleDC(0));
  const gdi::UniqueDc dst(gdi::CreateCompatibleDC(0));
  const gdi::UniqueBitmap out(gdi::CreateCompatibleBitmap(0, w, h));
  const gdi::SelectionScope source(src.get(), picture);
  const gdi::SelectionScope target(dst.get(), out.get());
  gdi::SetStretchBltMode(dst.get(), gdi::HALFTONE);
  std::vector<uint8_t> bytes;
  if (!source || !target ||
      gdi::StretchBlt(dst.get(), 0, 0, w, h, src.get(), 0, 0, size.width, size.height,
                      gdi::SRCCOPY) == 0) {
    return bytes;
  }
  gdi::PixelView view;
  if (gdi::AccessPixels(out.get(), &view)) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = view.top + static_cast<ptrdiff_t>(view.stride) * y;
      bytes.insert(bytes.end(), row, row + 4 * static_cast<ptrdiff_t>(w));
    }
  }
  return bytes;
}

}  // namespace lienzo::testing
