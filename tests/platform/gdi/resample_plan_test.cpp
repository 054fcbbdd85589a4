// The axis plans of the scaled copies, checked weight by weight: which
// source pixels each destination pixel reads, with what weight, and that the
// weights of every pixel add up to the plan's total exactly.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/resample_plan.h"

namespace lienzo::gdi::detail {
namespace {

// One destination pixel: its (source coordinate, weight) taps.
using Taps = std::vector<std::pair<int32_t, int32_t>>;

std::vector<Taps> TapsOf(const AxisPlan& p) {
  std::vector<Taps> out;
  for (int32_t i = 0; i < p.count; ++i) {
    Taps t;
    for (int32_t k = p.first[i]; k < p.first[i + 1]; ++k) t.emplace_back(p.tap[k], p.weight[k]);
    out.push_back(t);
  }
  return out;
}

struct PlanCase {
  const char* name;
  BlitAxis axis;
  int32_t dstSize;
  int32_t srcSize;
  Filter filter;
  int32_t total;
  std::vector<Taps> taps;
};

BlitAxis Axis(int64_t dstLen, int64_t srcLen, bool mirror = false) {
  BlitAxis a;
  a.dstLen = dstLen;
  a.srcLen = srcLen;
  a.mirror = mirror;
  return a;
}

const PlanCase kPlans[] = {
    // 8 -> 2: four whole pixels each, weight 1 of 4.
    {"WholeFactorShrink",
     Axis(2, 8),
     2,
     8,
     Filter::Area,
     4,
     {{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, {{4, 1}, {5, 1}, {6, 1}, {7, 1}}}},
    // 5 -> 2: each destination pixel covers 2.5 source pixels (in halves).
    {"FractionalShrink",
     Axis(2, 5),
     2,
     5,
     Filter::Area,
     5,
     {{{0, 2}, {1, 2}, {2, 1}}, {{2, 1}, {3, 2}, {4, 2}}}},
    // 6 -> 4 reduces to 3 -> 2: thirds of a destination pixel.
    {"ReducedByTheirGcd",
     Axis(4, 6),
     4,
     6,
     Filter::Area,
     3,
     {{{0, 2}, {1, 1}}, {{1, 1}, {2, 2}}, {{3, 2}, {4, 1}}, {{4, 1}, {5, 2}}}},
    {"OnePixelTarget",
     Axis(1, 7),
     1,
     7,
     Filter::Area,
     7,
     {{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}}},
    {"OnePixelSource", Axis(4, 1), 4, 1, Filter::Area, 8, {{{0, 8}}, {{0, 8}}, {{0, 8}}, {{0, 8}}}},
    // 2 -> 5: centres at 0.2, 0.6, 1.0, 1.4 and 1.8 source pixels, in tenths;
    // beyond the outer centres the edge pixel alone.
    {"Enlarge",
     Axis(5, 2),
     5,
     2,
     Filter::Area,
     10,
     {{{0, 10}}, {{0, 9}, {1, 1}}, {{0, 5}, {1, 5}}, {{0, 1}, {1, 9}}, {{1, 10}}}},
    {"EqualSizes", Axis(3, 3), 3, 3, Filter::Area, 1, {{{0, 1}}, {{1, 1}}, {{2, 1}}}},
    // The same 5 -> 2 mirrored: the first destination pixel reads the far end.
    {"MirroredShrink",
     Axis(2, 5, true),
     2,
     5,
     Filter::Area,
     5,
     {{{4, 2}, {3, 2}, {2, 1}}, {{2, 1}, {1, 2}, {0, 2}}}},
    {"MirroredEnlarge",
     Axis(5, 2, true),
     5,
     2,
     Filter::Area,
     10,
     {{{1, 10}}, {{1, 9}, {0, 1}}, {{1, 5}, {0, 5}}, {{1, 1}, {0, 9}}, {{0, 10}}}},
    // AND / OR shrink: every pixel touched; nearest: the pixel under the centre.
    {"CoverShrink",
     Axis(2, 5),
     2,
     5,
     Filter::Cover,
     1,
     {{{0, 1}, {1, 1}, {2, 1}}, {{2, 1}, {3, 1}, {4, 1}}}},
    {"NearestShrink", Axis(2, 5), 2, 5, Filter::Nearest, 1, {{{1, 1}}, {{3, 1}}}},
};

class PlanAxisWeights : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanAxisWeights, ListsTheCoveredPixelsWithTheirWeights) {
  const PlanCase& c = GetParam();
  const AxisPlan p = PlanAxis(c.axis, c.dstSize, c.srcSize, c.filter);
  EXPECT_EQ(p.dst0, 0);
  EXPECT_EQ(p.total, c.total);
  EXPECT_EQ(TapsOf(p), c.taps);
}

INSTANTIATE_TEST_SUITE_P(Axes, PlanAxisWeights, ::testing::ValuesIn(kPlans),
                         [](const auto& param) { return std::string(param.param.name); });

// Over many sizes, both directions and the rescaled totals of long axes:
// every destination pixel's weights sum to the total exactly, its taps lie
// in the source, and a shrink by a whole factor gives equal weights.
TEST(PlanAxisWeights, EveryPixelsWeightsSumToTheTotalExactly) {
  std::vector<std::pair<int32_t, int32_t>> sizes;  // source, destination
  for (int32_t s = 1; s <= 24; ++s)
    for (int32_t d = 1; d <= 24; ++d) sizes.emplace_back(s, d);
  for (const auto& sd : std::vector<std::pair<int32_t, int32_t>>{
           {3000, 1}, {4097, 2}, {11314, 333}, {8485, 255}, {6000, 1920}, {255, 8485}})
    sizes.push_back(sd);
  for (const auto& [s, d] : sizes) {
    for (const bool mirror : {false, true}) {
      SCOPED_TRACE(::testing::Message() << s << " -> " << d << (mirror ? " mirrored" : ""));
      const AxisPlan p = PlanAxis(Axis(d, s, mirror), d, s, Filter::Area);
      ASSERT_EQ(p.count, d);
      ASSERT_LE(p.total, kMaxAxisTotal);
      for (int32_t i = 0; i < p.count; ++i) {
        int64_t sum = 0;
        for (int32_t k = p.first[i]; k < p.first[i + 1]; ++k) {
          ASSERT_GE(p.tap[k], 0);
          ASSERT_LT(p.tap[k], s);
          ASSERT_GE(p.weight[k], 0);
          sum += p.weight[k];
        }
        ASSERT_EQ(sum, p.total) << "pixel " << i;
        if (s > d && s % d == 0 && p.total == s / d) {
          for (int32_t k = p.first[i]; k < p.first[i + 1]; ++k) ASSERT_EQ(p.weight[k], 1);
        }
      }
      EXPECT_EQ(p.srcMin, 0);
      EXPECT_EQ(p.srcMax, s - 1);
    }
  }
}

// A copy whose source extent passes the source's edge: the missing pixels
// clamp to the edge pixel as one tap, and a destination pixel whose centre
// falls outside the source is not visible.
TEST(PlanAxisWeights, ClampsPixelsBeyondTheSourceIntoOneEdgeTap) {
  BlitAxis a = Axis(2, 8);
  a.srcStart = -2;  // logical pixels 0 and 1 lie left of the source
  const AxisPlan p = PlanAxis(a, 2, 6, Filter::Area);
  ASSERT_EQ(p.count, 2);
  EXPECT_EQ(p.total, 4);
  EXPECT_EQ(TapsOf(p),
            (std::vector<Taps>{{{0, 2}, {0, 1}, {1, 1}}, {{2, 1}, {3, 1}, {4, 1}, {5, 1}}}));

  BlitAxis out = Axis(4, 4);
  out.srcStart = 2;  // the last two centres fall beyond a source of 4
  const AxisPlan q = PlanAxis(out, 4, 4, Filter::Area);
  EXPECT_EQ(q.count, 2);
  EXPECT_EQ(q.dst0, 0);
}

// The padded taps give every pixel the same count; the extra taps repeat the
// last one with weight 0, so they add nothing.
TEST(PlanAxisWeights, PaddedTapsKeepEveryWeight) {
  // 5 -> 3: two, three and two taps.
  const AxisPlan p = PlanAxis(Axis(3, 5), 3, 5, Filter::Area);
  const PaddedTaps padded = PadTaps(p);
  ASSERT_EQ(padded.per, 3);
  ASSERT_EQ(padded.taps.size(), static_cast<size_t>(3 * padded.per));
  for (int32_t i = 0; i < p.count; ++i) {
    int64_t sum = 0;
    for (int32_t k = 0; k < padded.per; ++k) {
      const kernels::Tap& t = padded.taps[static_cast<size_t>(i * padded.per + k)];
      sum += t.weight;
      if (k >= p.first[i + 1] - p.first[i]) {
        EXPECT_EQ(t.weight, 0);
        EXPECT_EQ(t.index, p.tap[p.first[i + 1] - 1] - p.srcMin);
      }
    }
    EXPECT_EQ(sum, p.total);
  }
}

}  // namespace
}  // namespace lienzo::gdi::detail
