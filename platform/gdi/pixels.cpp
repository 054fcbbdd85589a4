// Single pixels and rectangle fills. GetPixel and SetPixelV run once per
// pixel in the transform engine, so the screen format is served straight from
// the surface's cached row pointer: one table lookup, one bounds check, one
// memory access.
#include <cstring>
#include <vector>

#include "platform/gdi/objects.h"
#include "platform/gdi/pixel_rows.h"

namespace lienzo::gdi {

using detail::Layout;
using detail::Lookup;
using detail::Surface;

namespace {

constexpr int32_t kPrefetchRows = 16;

// Formats other than the screen's: kept out of line so that the two calls
// below stay small enough to be inlined into a caller's loop.
[[gnu::noinline]] COLORREF GetPixelSlow(const Surface* s, int32_t x, int32_t y) {
  return detail::ColorrefFromPacked(detail::ReadPacked(*s->bmp, x, y));
}

[[gnu::noinline]] BOOL SetPixelSlow(Surface* s, int32_t x, int32_t y, COLORREF color) {
  if (!s->writable) return 0;
  detail::WritePacked(*s->bmp, x, y, detail::PackedFromColorref(color));
  return 1;
}

}  // namespace

COLORREF GetPixel(HDC hdc, int32_t x, int32_t y) {
  const Surface* s = Lookup<Surface>(hdc);
  if (s == nullptr || static_cast<uint32_t>(x) >= static_cast<uint32_t>(s->width) ||
      static_cast<uint32_t>(y) >= static_cast<uint32_t>(s->height)) {
    return CLR_INVALID;
  }
  if (s->layout != Layout::Bgrx32) [[unlikely]] {
    return GetPixelSlow(s, x, y);
  }
  const uint8_t* p = s->top + s->stride * y + 4 * static_cast<ptrdiff_t>(x);
  // Per-pixel readers walk columns (a quarter turn reads x outer, y inner), so
  // each call is a cache miss the caller's loop is too long to overlap: ask
  // for the pixel a few rows further down the column now.
  if (y + kPrefetchRows < s->height) __builtin_prefetch(p + s->stride * kPrefetchRows);
  uint32_t v;
  std::memcpy(&v, p, 4);
  return detail::ColorrefFromPacked(v);
}

BOOL SetPixelV(HDC hdc, int32_t x, int32_t y, COLORREF color) {
  Surface* s = Lookup<Surface>(hdc);
  if (s == nullptr || static_cast<uint32_t>(x) >= static_cast<uint32_t>(s->width) ||
      static_cast<uint32_t>(y) >= static_cast<uint32_t>(s->height)) {
    return 0;
  }
  // The shared stock bitmap is not screen format, so read-only surfaces
  // always take the slow path.
  if (s->layout != Layout::Bgrx32 || !s->writable) [[unlikely]] {
    return SetPixelSlow(s, x, y, color);
  }
  const uint32_t packed = detail::PackedFromColorref(color);
  std::memcpy(s->top + s->stride * y + 4 * static_cast<ptrdiff_t>(x), &packed, 4);
  return 1;
}

BOOL FillRectColor(HDC hdc, const RECT* rect, COLORREF color) {
  Surface* s = Lookup<Surface>(hdc);
  if (s == nullptr || rect == nullptr) return 0;
  if (!s->writable) return 1;
  const int32_t x0 = rect->left < 0 ? 0 : rect->left;
  const int32_t y0 = rect->top < 0 ? 0 : rect->top;
  const int32_t x1 = rect->right > s->width ? s->width : rect->right;
  const int32_t y1 = rect->bottom > s->height ? s->height : rect->bottom;
  if (x0 >= x1 || y0 >= y1) return 1;
  const int32_t n = x1 - x0;
  detail::Bitmap& b = *s->bmp;
  const uint32_t packed = detail::PackedFromColorref(color) & 0xFFFFFF;
  // One row converted once (nearest colour included), then copied to the others.
  std::vector<uint32_t> row(static_cast<size_t>(n), packed);
  detail::ColorMatcher matcher(b);
  detail::WriteRow(b, y0, x0, n, row.data(), &matcher);
  if (b.format.bitsPixel >= 8) {
    const size_t bytes = static_cast<size_t>(n) * (b.format.bitsPixel / 8);
    const uint8_t* first = b.Row(y0) + static_cast<ptrdiff_t>(x0) * (b.format.bitsPixel / 8);
    for (int32_t y = y0 + 1; y < y1; ++y) {
      std::memcpy(b.Row(y) + static_cast<ptrdiff_t>(x0) * (b.format.bitsPixel / 8), first, bytes);
    }
  } else {
    for (int32_t y = y0 + 1; y < y1; ++y) detail::WriteRow(b, y, x0, n, row.data(), &matcher);
  }
  return 1;
}

}  // namespace lienzo::gdi
