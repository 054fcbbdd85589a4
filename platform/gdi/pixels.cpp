// Single pixels and rectangle fills. GetPixel and SetPixelV run once per
// pixel in the transform engine: their inline half (pixel_cache.h) serves a
// repeated call on the same screen-format surface, and the full lookup here
// serves everything else and remembers the surface for the next call.
#include <cstring>
#include <vector>

#include "platform/gdi/objects.h"
#include "platform/gdi/pixel_rows.h"

namespace lienzo::gdi {

using detail::Layout;
using detail::Lookup;
using detail::Surface;

namespace detail {

constinit PixelCache g_readCache{kNoSurface, 0, 0, 0, nullptr};
constinit PixelCache g_writeCache{kNoSurface, 0, 0, 0, nullptr};

void InvalidatePixelCaches() {
  g_readCache.hdc = kNoSurface;
  g_writeCache.hdc = kNoSurface;
}

namespace {

void Remember(PixelCache& c, HDC hdc, const Surface& s) {
  c.hdc = CacheKey(hdc);
  c.width = static_cast<uint64_t>(s.width);
  c.height = static_cast<uint64_t>(s.height);
  c.stride = s.stride / 4;
  c.top = reinterpret_cast<uint32_t*>(s.top);
}

}  // namespace

COLORREF GetPixelSlow(HDC hdc, int32_t x, int32_t y) {
  const Surface* s = Lookup<Surface>(hdc);
  if (s == nullptr) return CLR_INVALID;
  // A screen-format surface is remembered even when this call is outside it:
  // the next call is most likely inside.
  if (s->layout == Layout::Bgrx32) Remember(g_readCache, hdc, *s);
  if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(s->width) ||
      static_cast<uint32_t>(y) >= static_cast<uint32_t>(s->height)) {
    return CLR_INVALID;
  }
  return ColorrefFromPacked(ReadPacked(*s->bmp, x, y));
}

BOOL SetPixelVSlow(HDC hdc, int32_t x, int32_t y, COLORREF color) {
  Surface* s = Lookup<Surface>(hdc);
  if (s == nullptr) return 0;
  // The shared stock bitmap is not screen format, so read-only surfaces are
  // never remembered for writing.
  if (s->layout == Layout::Bgrx32 && s->writable) Remember(g_writeCache, hdc, *s);
  if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(s->width) ||
      static_cast<uint32_t>(y) >= static_cast<uint32_t>(s->height) || !s->writable) {
    return 0;
  }
  WritePacked(*s->bmp, x, y, PackedFromColorref(color));
  return 1;
}

}  // namespace detail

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
