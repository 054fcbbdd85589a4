#pragma once
// The drawing layer's name for a turn is the embedding API's own
// (lienzo/orientation.h); here it adds where a turned pixel comes from.
#include <cstdint>

#include "lienzo/orientation.h"

namespace lienzo::gdi {

using lienzo::FromExifTag;
using lienzo::kHalfTurn;
using lienzo::kIdentity;
using lienzo::kMirrorLeftRight;
using lienzo::kMirrorTopBottom;
using lienzo::kQuarterClockwise;
using lienzo::kQuarterCounterClockwise;
using lienzo::kTranspose;
using lienzo::kTransverse;
using lienzo::Orientation;

// The pixel of a w x h source that lands on (x, y) of the turned picture:
// written with `Inverse` so a caller can fill the turned picture row by row.
struct SourceMap {
  // source = (ox + ax * x + ay * y, oy + bx * x + by * y)
  int64_t ox, ax, ay;
  int64_t oy, bx, by;
};

constexpr SourceMap MapToSource(const Orientation& turn, int64_t w, int64_t h) {
  const Orientation inv = turn.Inverse();
  // In the turned picture of size (tw, th), the centred position of (x, y) is
  // (x - (tw - 1) / 2, y - (th - 1) / 2); doubled to stay in integers.
  const int64_t tw = turn.SwapsSides() ? h : w;
  const int64_t th = turn.SwapsSides() ? w : h;
  // 2 sx - (w - 1) = inv.xx (2x - (tw - 1)) + inv.xy (2y - (th - 1))
  const int64_t ox2 = (w - 1) - inv.xx * (tw - 1) - inv.xy * (th - 1);
  const int64_t oy2 = (h - 1) - inv.yx * (tw - 1) - inv.yy * (th - 1);
  return SourceMap{ox2 / 2, inv.xx, inv.xy, oy2 / 2, inv.yx, inv.yy};
}

}  // namespace lienzo::gdi
