#pragma once
// Geometry shared by the block copies: one axis of a copy, normalised so
// that both extents are positive and a mirror is a flag.
#include <cstdint>

#include "platform/gdi/objects.h"

namespace lienzo::gdi::detail {

struct BlitAxis {
  int64_t dstStart = 0;  // first destination coordinate (lowest)
  int64_t dstLen = 0;
  int64_t srcStart = 0;  // first source coordinate (lowest)
  int64_t srcLen = 0;
  // Destination index i (counted from dstStart upwards) takes source index
  // srcLen-1-i instead of i (scaled): one of the two extents was negative.
  bool mirror = false;
};

// A negative extent names the rectangle from its far end: origin o with
// extent -n covers o-n+1 .. o (the origin is the last column or row).
inline BlitAxis MakeAxis(int32_t dst, int32_t dstExtent, int32_t src, int32_t srcExtent) {
  BlitAxis a;
  const bool dstFlip = dstExtent < 0;
  const bool srcFlip = srcExtent < 0;
  a.dstLen = dstFlip ? -int64_t{dstExtent} : dstExtent;
  a.srcLen = srcFlip ? -int64_t{srcExtent} : srcExtent;
  a.dstStart = dstFlip ? int64_t{dst} - a.dstLen + 1 : dst;
  a.srcStart = srcFlip ? int64_t{src} - a.srcLen + 1 : src;
  a.mirror = dstFlip != srcFlip;
  return a;
}

// Scales the source onto the destination with a stretch mode (1 AND, 2 OR,
// 3 nearest, 4 area average / bilinear). Neither bitmap may be the other.
// False only when working memory runs out.
bool Resample(Bitmap& dst, const Bitmap& src, const BlitAxis& x, const BlitAxis& y, int32_t mode);

}  // namespace lienzo::gdi::detail
