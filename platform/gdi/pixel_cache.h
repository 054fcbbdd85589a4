#pragma once
// The inline half of GetPixel and SetPixelV (included by gdi.h).
//
// The transform engine makes one GetPixel and one SetPixelV call per pixel,
// each on the same surface as the call before. Each direction remembers the
// last screen-format surface it served, validated by the full lookup of the
// out-of-line path, so a repeated call is a handle compare, two bounds
// compares and one access. Removing any handle and changing any selection
// forget both entries, so a deleted or stale handle never matches and always
// takes the full lookup, which refuses it.
//
// The entries hold only 64-bit integers and a pointer: a pixel store through
// `uint32_t*` cannot alias them, so a caller's loop keeps them in registers
// instead of reloading them after every store.
#include <cstdint>

namespace lienzo::gdi {

using COLORREF = uint32_t;
using BOOL = int32_t;
using HDC = int32_t;

namespace detail {

struct PixelCache {
  // The handle as an unsigned 64-bit value; kNoSurface matches none.
  uint64_t hdc;
  uint64_t width;
  uint64_t height;
  int64_t stride;  // in pixels, from a row to the one below
  uint32_t* top;   // the top row's first BGRX pixel
};
inline constexpr uint64_t kNoSurface = ~uint64_t{0};

extern PixelCache g_readCache;
extern PixelCache g_writeCache;

// Full lookups; they refill the entry when the surface is screen-format.
COLORREF GetPixelSlow(HDC hdc, int32_t x, int32_t y);
BOOL SetPixelVSlow(HDC hdc, int32_t x, int32_t y, COLORREF color);
void InvalidatePixelCaches();

inline uint64_t CacheKey(int32_t v) {
  return static_cast<uint32_t>(v);
}

}  // namespace detail

inline COLORREF GetPixel(HDC hdc, int32_t x, int32_t y) {
  const detail::PixelCache& c = detail::g_readCache;
  if (detail::CacheKey(hdc) == c.hdc && detail::CacheKey(x) < c.width &&
      detail::CacheKey(y) < c.height) [[likely]] {
    const uint32_t* p = c.top + c.stride * y + x;
    // Per-pixel readers walk columns (a quarter turn reads x outer, y inner),
    // so each read is a miss the caller's loop is too short to hide: ask for
    // the pixel a few rows further down now (a prefetch never faults).
    __builtin_prefetch(p + c.stride * 16);
    // BGRX in memory is 0xXXRRGGBB; a COLORREF is 0x00BBGGRR.
    return __builtin_bswap32(*p) >> 8;
  }
  return detail::GetPixelSlow(hdc, x, y);
}

inline BOOL SetPixelV(HDC hdc, int32_t x, int32_t y, COLORREF color) {
  const detail::PixelCache& c = detail::g_writeCache;
  if (detail::CacheKey(hdc) == c.hdc && detail::CacheKey(x) < c.width &&
      detail::CacheKey(y) < c.height) [[likely]] {
    c.top[c.stride * y + x] = __builtin_bswap32(color) >> 8;
    return 1;
  }
  return detail::SetPixelVSlow(hdc, x, y, color);
}

}  // namespace lienzo::gdi
