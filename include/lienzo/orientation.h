#pragma once
// One of the eight ways a picture can be turned and mirrored, and how two of
// them compose: the one vocabulary for a turn. The control reports what the
// user's transforms amount to as one (Control::ShownTurn), each of its five
// transforms names the one it applies (Control::Transforms), and below the
// control the loader turns a photograph upright by its EXIF orientation with
// it, the engine's block turn and the as-shown upload turn pixels by it.
//
// An orientation is the 2 x 2 matrix that takes a pixel's position, measured
// from the picture's centre (x to the right, y downwards), to its position in
// the turned picture. Entries are -1, 0 or 1 and every row and column holds
// one non-zero entry, so the eight matrices are exactly the quarter turns,
// the half turn, the two mirrors, the two diagonal mirrors and the identity.
// Composing is multiplying; undoing is transposing.
#include <cstdint>

namespace lienzo {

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

}  // namespace lienzo
