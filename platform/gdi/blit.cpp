// BitBlt and StretchBlt (SRCCOPY only, the one raster operation callers use).
//
// Both rectangles are clipped: a destination pixel is written only when it
// lies inside the destination surface and the source pixel it maps to (its
// centre, when scaling) lies inside the source surface. Copies between
// different formats convert through packed colours; an indexed or monochrome
// destination takes the nearest entry of its own colour table (a monochrome
// device bitmap's table is black and white). Copies without scaling, mirrored
// or not, take row-copy paths whatever the stretch mode, since every mode
// is the identity at equal size.
//
// A surface that still holds the shared stock bitmap is read-only: copies into
// it succeed and draw nothing. A copy within one bitmap reads a snapshot.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/gdi/blit_geometry.h"
#include "platform/gdi/call_hooks.h"
#include "platform/gdi/pixel_rows.h"

namespace lienzo::gdi {

using detail::Bitmap;
using detail::BlitAxis;
using detail::InjectFailure;
using detail::Layout;
using detail::Logged;
using detail::Lookup;
using detail::Surface;
using testing::Call;

namespace detail {
namespace {

// A private copy of a bitmap, for copies within one surface.
std::unique_ptr<Bitmap> CloneBitmap(const Bitmap& b) {
  auto c = MakeBitmap(b.width, b.height, b.format, false);
  if (!c) return nullptr;
  c->colors = b.colors;
  c->colorsUsed = b.colorsUsed;
  for (int32_t y = 0; y < b.height; ++y) {
    std::memcpy(c->Row(y), b.Row(y), static_cast<size_t>(b.rowBytes));
  }
  return c;
}

// The destination indices i in [lo, hi) of an unscaled axis whose
// destination and source coordinates are both inside their bitmaps.
void VisibleRange(const BlitAxis& a, int32_t dstSize, int32_t srcSize, int64_t* lo, int64_t* hi) {
  int64_t l = std::max<int64_t>(0, -a.dstStart);
  int64_t h = std::min<int64_t>(a.dstLen, dstSize - a.dstStart);
  if (a.mirror) {
    // source = srcStart + len-1-i must lie in [0, srcSize)
    l = std::max<int64_t>(l, a.srcStart + a.dstLen - srcSize);
    h = std::min<int64_t>(h, a.srcStart + a.dstLen);
  } else {
    l = std::max<int64_t>(l, -a.srcStart);
    h = std::min<int64_t>(h, srcSize - a.srcStart);
  }
  *lo = l;
  *hi = std::max(l, h);
}

bool CopyUnscaled(Bitmap& dst, const Bitmap& src, const BlitAxis& x, const BlitAxis& y) {
  int64_t x0, x1, y0, y1;
  VisibleRange(x, dst.width, src.width, &x0, &x1);
  VisibleRange(y, dst.height, src.height, &y0, &y1);
  if (x0 >= x1 || y0 >= y1) return true;
  const auto n = static_cast<int32_t>(x1 - x0);
  const auto dx = static_cast<int32_t>(x.dstStart + x0);
  // Lowest source column used; mirrored rows run from its far end backwards.
  const auto sx = static_cast<int32_t>(x.mirror ? x.srcStart + x.dstLen - x1 : x.srcStart + x0);

  const bool bothScreen =
      dst.format.layout == Layout::Bgrx32 && src.format.layout == Layout::Bgrx32;
  const bool sameBytes = SameBytes(dst, src);
  std::vector<uint32_t> line;
  std::vector<uint32_t> reversed;
  std::unique_ptr<ColorMatcher> matcher;
  if (!bothScreen && !(sameBytes && !x.mirror)) {
    line.resize(static_cast<size_t>(n));
    if (x.mirror) reversed.resize(static_cast<size_t>(n));
    if (dst.format.indexed()) matcher = std::make_unique<ColorMatcher>(dst);
  }
  const int bytesPixel = dst.format.bitsPixel / 8;

  for (int64_t i = y0; i < y1; ++i) {
    const auto dy = static_cast<int32_t>(y.dstStart + i);
    const auto sy = static_cast<int32_t>(y.mirror ? y.srcStart + y.dstLen - 1 - i : y.srcStart + i);
    uint8_t* drow = dst.Row(dy);
    const uint8_t* srow = src.Row(sy);
    if (bothScreen) {
      if (!x.mirror) {
        std::memcpy(drow + 4 * static_cast<ptrdiff_t>(dx), srow + 4 * static_cast<ptrdiff_t>(sx),
                    4 * static_cast<size_t>(n));
      } else {
        auto* d = reinterpret_cast<uint32_t*>(drow) + dx;
        const auto* s = reinterpret_cast<const uint32_t*>(srow) + sx + n - 1;
        for (int32_t k = 0; k < n; ++k) d[k] = *(s - k);
      }
      continue;
    }
    if (sameBytes && !x.mirror) {
      std::memcpy(drow + static_cast<ptrdiff_t>(dx) * bytesPixel,
                  srow + static_cast<ptrdiff_t>(sx) * bytesPixel,
                  static_cast<size_t>(n) * bytesPixel);
      continue;
    }
    ReadRow(src, sy, sx, n, line.data());
    const uint32_t* in = line.data();
    if (x.mirror) {
      for (int32_t k = 0; k < n; ++k) reversed[k] = line[n - 1 - k];
      in = reversed.data();
    }
    WriteRow(dst, dy, dx, n, in, matcher.get());
  }
  return true;
}

// A plain device bitmap in the screen's format whose memory no one else
// sees: not a section (whose bits its maker holds), not the stock bitmap.
bool PlainScreenBitmap(const Bitmap& b) {
  return b.format.layout == Layout::Bgrx32 && !b.section && !b.stock && !b.readOnly &&
         !b.bottomUp && b.stride == b.rowBytes;
}

// A copy that reads all of a work bitmap onto a bitmap of exactly its size
// and format: the two trade their memory instead, since the work bitmap's
// pixels are not wanted afterwards. Each surface that holds one of them
// takes up its new rows.
bool HandOver(Surface& dst, const Surface& srcSurface, const BlitAxis& x, const BlitAxis& y) {
  Bitmap& from = *srcSurface.bmp;
  Bitmap& to = *dst.bmp;
  if (!from.handsOver || &from == &to || x.mirror || y.mirror || x.dstStart != 0 ||
      y.dstStart != 0 || x.srcStart != 0 || y.srcStart != 0 || x.dstLen != from.width ||
      y.dstLen != from.height || to.width != from.width || to.height != from.height ||
      !PlainScreenBitmap(from) || !PlainScreenBitmap(to) || from.rowBytes != to.rowBytes ||
      from.width == 0 || from.height == 0) {
    return false;
  }
  std::swap(from.storage, to.storage);
  std::swap(from.top, to.top);
  // Both surfaces cache their bitmap's rows; the source surface is const to
  // the copy but must follow its bitmap too.
  dst.Attach(dst.bitmap, &to);
  if (Surface* held = Lookup<Surface>(from.heldBy)) held->Attach(held->bitmap, &from);
  return true;
}

BOOL Blit(HDC dstDC, int32_t xd, int32_t yd, int32_t wd, int32_t hd, HDC srcDC, int32_t xs,
          int32_t ys, int32_t ws, int32_t hs, uint32_t rop) {
  Surface* dst = Lookup<Surface>(dstDC);
  const Surface* src = Lookup<Surface>(srcDC);
  if (dst == nullptr || src == nullptr || rop != SRCCOPY) return 0;
  if (wd == 0 || hd == 0 || ws == 0 || hs == 0 || !dst->writable) return 1;
  const BlitAxis x = MakeAxis(xd, wd, xs, ws);
  const BlitAxis y = MakeAxis(yd, hd, ys, hs);

  std::unique_ptr<Bitmap> copy;
  const Bitmap* from = src->bmp;
  if (from == dst->bmp) {
    // Reading and writing one bitmap: read from a snapshot so that no pixel
    // is read after it was overwritten.
    copy = CloneBitmap(*from);
    if (!copy) return 0;
    from = copy.get();
  }
  if (x.dstLen == x.srcLen && y.dstLen == y.srcLen && HandOver(*dst, *src, x, y)) return 1;
  try {
    if (x.dstLen == x.srcLen && y.dstLen == y.srcLen) return CopyUnscaled(*dst->bmp, *from, x, y);
    return Resample(*dst->bmp, *from, x, y, dst->stretchMode) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;  // working rows for an absurd extent: the copy fails, nothing else happens
  }
}

}  // namespace
}  // namespace detail

BOOL BitBlt(HDC dst, int32_t x, int32_t y, int32_t cx, int32_t cy, HDC src, int32_t x1, int32_t y1,
            uint32_t rop) {
  if (InjectFailure(Call::BitBlt)) return Logged(Call::BitBlt, dst, src, 0);
  return Logged(Call::BitBlt, dst, src, detail::Blit(dst, x, y, cx, cy, src, x1, y1, cx, cy, rop));
}

BOOL StretchBlt(HDC dst, int32_t xDest, int32_t yDest, int32_t wDest, int32_t hDest, HDC src,
                int32_t xSrc, int32_t ySrc, int32_t wSrc, int32_t hSrc, uint32_t rop) {
  if (InjectFailure(Call::StretchBlt)) return Logged(Call::StretchBlt, dst, src, 0);
  return Logged(Call::StretchBlt, dst, src,
                detail::Blit(dst, xDest, yDest, wDest, hDest, src, xSrc, ySrc, wSrc, hSrc, rop));
}

}  // namespace lienzo::gdi
