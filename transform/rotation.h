#pragma once
// The five transforms the engine knows, with the values the control's type
// library publishes. Every value above rotation_180 swaps width and height.
#include <cstdint>

#include "platform/gdi/orientation.h"

namespace lienzo {

// A plain enumeration with a fixed 32-bit underlying type: any 32-bit value
// can arrive here from a script, so the engine itself must reject the ones it
// does not know (see clsTrans.h).
enum rotation : int32_t {
  Horizontal_flip = 0,  // (x, y) -> (w - 1 - x, y)
  Vertical_flip = 1,    // (x, y) -> (x, h - 1 - y)
  rotation_180 = 2,     // (x, y) -> (w - 1 - x, h - 1 - y)
  rotation_90 = 3,      // quarter turn clockwise: (x, y) -> (h - 1 - y, x)
  rotation_270 = 4,     // quarter turn counter-clockwise: (x, y) -> (y, w - 1 - x)
};

// True for the five values above.
constexpr bool IsKnownRotation(int32_t value) {
  return value >= Horizontal_flip && value <= rotation_270;
}

// Whether the transform swaps width and height (and takes the quarter-turn
// branch).
constexpr bool IsQuarterTurn(int32_t value) {
  return value > rotation_180;
}

// What the transform does, as one of the eight orientations; an unknown value
// (which the engine refuses) is the identity.
constexpr gdi::Orientation OrientationOf(int32_t value) {
  switch (value) {
    case Horizontal_flip:
      return gdi::kMirrorLeftRight;
    case Vertical_flip:
      return gdi::kMirrorTopBottom;
    case rotation_180:
      return gdi::kHalfTurn;
    case rotation_90:
      return gdi::kQuarterClockwise;
    case rotation_270:
      return gdi::kQuarterCounterClockwise;
    default:
      return gdi::kIdentity;
  }
}

}  // namespace lienzo
