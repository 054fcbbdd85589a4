#pragma once
// Planning one axis of a scaled copy: for each visible destination index, the
// source coordinates it reads ("taps") and their integer weights.
//
// HALFTONE weights: on a shrinking axis each destination pixel averages every
// source pixel it covers, weighted by the covered length, measured exactly in
// units of 1/D' (sizes reduced by their gcd), so the weights of one pixel
// sum to S'. On an enlarging axis the destination centre is interpolated
// linearly between the two nearest source centres, with weights in units of
// 1/(2D') summing to 2D'. Equal sizes give one tap of weight 1. An axis
// whose total would exceed kMaxAxisTotal has its weights rescaled to sum to
// it (cumulative rounding, so the sum stays exact). The product of both
// totals then stays below 2^22 and every accumulator below 2^31.
//
// AND / OR (modes 1, 2): a shrinking axis lists every source pixel the
// destination pixel touches; an enlarging axis takes the nearest. Nearest
// (mode 3) maps the destination centre to the source pixel under it.
#include <cstdint>
#include <vector>

#include "platform/gdi/blit_geometry.h"
#include "platform/gdi/resample_kernels.h"

namespace lienzo::gdi::detail {

inline constexpr int64_t kMaxAxisTotal = 2048;

enum class Filter { Nearest, Cover, Area };

struct AxisPlan {
  int32_t dst0 = 0;    // first visible destination coordinate
  int32_t count = 0;   // visible destination pixels
  int32_t srcMin = 0;  // lowest and highest source coordinate any tap uses
  int32_t srcMax = -1;
  int32_t total = 1;           // weights of every destination pixel sum to this
  std::vector<int32_t> first;  // count + 1 offsets into tap/weight
  std::vector<int32_t> tap;    // absolute source coordinates, clamped into the source
  std::vector<int32_t> weight;
};

// The plan of axis `a` of a copy into a destination `dstSize` long from a
// source `srcSize` long. Visible destination indices lie inside the
// destination and have the source pixel under their centre inside the
// source; source coordinates outside the source are clamped to its edge
// pixels and merged into one tap, so an absurd extent costs no more than
// the source's own size.
AxisPlan PlanAxis(const BlitAxis& a, int32_t dstSize, int32_t srcSize, Filter filter);

// The horizontal taps of a plan with every destination pixel given the same
// number of taps (`per`, padded with weight 0), so that a tap loop runs a
// constant count and never mispredicts. Indices count from plan.srcMin.
struct PaddedTaps {
  int32_t per = 1;
  std::vector<kernels::Tap> taps;  // count * per
};
PaddedTaps PadTaps(const AxisPlan& plan);

}  // namespace lienzo::gdi::detail
