#pragma once
// One of the eight ways a picture can be turned and mirrored, and how two of
// them compose: the one vocabulary for a turn below the control. The loader
// turns a photograph upright by its EXIF orientation with it, the engine's
// block turn and the as-shown upload turn pixels by it, and the control keeps
// what the user has done to the shown picture as one.
//
// An orientation is the 2 x 2 matrix that takes a pixel's position, measured
// from the picture's centre (x to the right, y downwards), to its position in
// the turned picture. Entries are -1, 0 or 1 and every row and column holds
// one non-zero entry, so the eight matrices are exactly the quarter turns,
// the half turn, the two mirrors, the two diagonal mirrors and the identity.
// Composing is multiplying; undoing is transposing.
#include <cstdint>

namespace lienzo::gdi {

struct Orientation {
  // (x', y') = (xx * x + xy * y, yx * x + yy * y)
  int8_t xx = 1, xy = 0;
  int8_t yx = 0, yy = 1;

  constexpr bool operator==(const Orientation&) const = default;

  // This orientation followed by `next`.
  constexpr Orientation Then(const Orientation& next) const {
    return Orientation{static_cast<int8_t>(next.xx * xx + next.xy * yx),
                       static_cast<int8_t>(next.xx * xy + next.xy * yy),
                       static_cast<int8_t>(next.yx * xx + next.yy * yx),
                       static_cast<int8_t>(next.yx * xy + next.yy * yy)};
  }
  constexpr Orientation Inverse() const { return Orientation{xx, yx, xy, yy}; }
  constexpr bool IsIdentity() const { return *this == Orientation{}; }
  // Width and height trade places.
  constexpr bool SwapsSides() const { return xx == 0; }
};

inline constexpr Orientation kIdentity{1, 0, 0, 1};
inline constexpr Orientation kMirrorLeftRight{-1, 0, 0, 1};
inline constexpr Orientation kMirrorTopBottom{1, 0, 0, -1};
inline constexpr Orientation kHalfTurn{-1, 0, 0, -1};
// (x, y) -> (h - 1 - y, x): a quarter turn clockwise.
inline constexpr Orientation kQuarterClockwise{0, -1, 1, 0};
// (x, y) -> (y, w - 1 - x).
inline constexpr Orientation kQuarterCounterClockwise{0, 1, -1, 0};
// (x, y) -> (y, x): the mirror in the diagonal through the top-left corner.
inline constexpr Orientation kTranspose{0, 1, 1, 0};
// (x, y) -> (h - 1 - y, w - 1 - x): the mirror in the other diagonal.
inline constexpr Orientation kTransverse{0, -1, -1, 0};

// The orientation that shows a photograph whose EXIF orientation tag (TIFF
// tag 0x0112) holds `tag` upright; anything but 1..8 is the identity.
constexpr Orientation FromExifTag(int32_t tag) {
  switch (tag) {
    case 2:
      return kMirrorLeftRight;
    case 3:
      return kHalfTurn;
    case 4:
      return kMirrorTopBottom;
    case 5:
      return kTranspose;
    case 6:
      return kQuarterClockwise;
    case 7:
      return kTransverse;
    case 8:
      return kQuarterCounterClockwise;
    default:
      return kIdentity;
  }
}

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
