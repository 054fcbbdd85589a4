/*
 * Draws a DrawList on a surface, or appends it to the list of a recording surface, passing
 * coordinates through a Mapping. PlayDrawList chooses the path by the kind of handle: a recorder
 * receives mapped copies of the ops, a surface receives pixels, fills and stretched bitmaps.
 * Rectangles are mapped by their two edges and not by their width, so shapes that touch before
 * scaling still touch after it.
 */
#include <algorithm>
#include <cstring>

#include "platform/gdi/metafile/metafile_objects.h"

namespace lienzo::gdi::detail {
namespace {

// Half the int32 range, so the difference of two clamped values still fits an int32.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

int64_t MapCoord(int64_t v, int64_t s0, int64_t sw, int64_t d0, int64_t dw) {
  if (sw == 0) return d0;
  // Edges map by floor, so adjacent rectangles still meet without gaps or overlaps.
  const int64_t num = (v - s0) * dw;
  // Division truncates toward zero, so negative inexact results step down by one: with sw 10 and
  // dw 3, v = -5 gives -15 / 10 = -1, then -2.
  int64_t q = num / sw;
  if ((num % sw != 0) && ((num < 0) != (sw < 0))) --q;
  return d0 + q;
}

// Draws one bitmap record through the drawing layer's own calls.
void DrawDib(HDC hdc, const DrawOp& op, const Mapping& map) {
  const RecordDib& dib = *op.dib;
  void* bits = nullptr;
  const HBITMAP bmp = CreateDIBSection(0, &dib.info, DIB_RGB_COLORS, &bits, 0, 0);
  if (!bmp) return;
  if (bits) std::memcpy(bits, dib.bits.data(), dib.bits.size());
  const HDC mem = CreateCompatibleDC(0);
  const HGDIOBJ old = mem ? SelectObject(mem, bmp) : 0;
  if (old) {
    // Record source rows count from the bottom of a bottom-up bitmap.
    const int32_t h = dib.info.bmiHeader.biHeight;
    int32_t sy = op.sy;
    // For height 100, source row 10 and 20 rows, the top-based start is 100 - 10 - 20 = 70.
    if (h > 0) sy = h - op.sy - op.scy;
    const int32_t x0 = map.x(op.x), y0 = map.y(op.y);
    const int32_t x1 = map.x(int64_t{op.x} + op.cx), y1 = map.y(int64_t{op.y} + op.cy);
    StretchBlt(hdc, x0, y0, x1 - x0, y1 - y0, mem, op.sx, sy, op.scx, op.scy, SRCCOPY);
    // A bitmap still selected into a surface cannot be deleted, so the old one goes back first.
    SelectObject(mem, old);
  }
  if (mem) DeleteDC(mem);
  DeleteObject(bmp);
}

}  // namespace

int32_t Mapping::x(int64_t v) const {
  return Clamp32(scaled ? MapCoord(v, srcX, srcW, dstX, dstW) : v);
}
int32_t Mapping::y(int64_t v) const {
  return Clamp32(scaled ? MapCoord(v, srcY, srcH, dstY, dstH) : v);
}

BOOL PlayDrawList(HDC hdc, const DrawList& list, const Mapping& map) {
  if (auto* rec = detail::Probe<EnhMetaRecorder>(hdc)) {
    for (const DrawOp& op : list.ops) {
      DrawOp m = op;
      m.x = map.x(op.x);
      m.y = map.y(op.y);
      if (op.type != DrawOp::Type::SetPixel) {
        // Taken from the mapped far edge, so a mirrored extent stays negative in the recording.
        m.cx = Clamp32(int64_t{map.x(int64_t{op.x} + op.cx)} - m.x);
        m.cy = Clamp32(int64_t{map.y(int64_t{op.y} + op.cy)} - m.y);
      }
      rec->list.ops.push_back(std::move(m));
    }
    return 1;
  }
  if (Table().KindOf(hdc) != Kind::Surface) return 0;
  for (const DrawOp& op : list.ops) {
    switch (op.type) {
      case DrawOp::Type::SetPixel:
        if (!map.scaled) {
          SetPixelV(hdc, op.x, op.y, op.color);
          break;
        }
        [[fallthrough]];  // a scaled pixel covers a rectangle
      case DrawOp::Type::FillRect: {
        const int64_t cx = op.type == DrawOp::Type::SetPixel ? 1 : op.cx;
        const int64_t cy = op.type == DrawOp::Type::SetPixel ? 1 : op.cy;
        RECT r{map.x(op.x), map.y(op.y), map.x(op.x + cx), map.y(op.y + cy)};
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
        // Shrunk below a pixel, a drawn rectangle still shows as one.
        if (cx != 0 && r.right == r.left) ++r.right;
        if (cy != 0 && r.bottom == r.top) ++r.bottom;
        FillRectColor(hdc, &r, op.color);
        break;
      }
      case DrawOp::Type::StretchDib:
        DrawDib(hdc, op, map);
        break;
    }
  }
  return 1;
}

}  // namespace lienzo::gdi::detail
