// Axis planning of the scaled copies (see resample_plan.h for the weights).
#include "platform/gdi/resample_plan.h"

#include <algorithm>
#include <numeric>

namespace lienzo::gdi::detail {
namespace {

// Logical source index under the centre of destination index i.
int64_t CentreIndex(int64_t i, int64_t S, int64_t D) {
  // Integer form of floor((i + 0.5) * S / D): with S = 5 and D = 2, indices 0 and 1 give 5 / 4 = 1
  // and 15 / 4 = 3.
  return ((2 * i + 1) * S) / (2 * D);
}

// Rounds the running sums, not the single weights, so rounding errors do not pile up. The weights
// from `from` on must sum to `total`, which puts the last running sum exactly on kMaxAxisTotal.
// Weights 1000, 1000, 1000 of total 3000 give sums 683, 1365, 2048, hence weights 683, 682, 683.
void Rescale(std::vector<int32_t>& w, size_t from, int64_t total) {
  int64_t cumulative = 0;
  int64_t previous = 0;
  for (size_t k = from; k < w.size(); ++k) {
    cumulative += w[k];
    const int64_t scaled = (cumulative * kMaxAxisTotal + total / 2) / total;
    w[k] = static_cast<int32_t>(scaled - previous);
    previous = scaled;
  }
}

}  // namespace

AxisPlan PlanAxis(const BlitAxis& a, int32_t dstSize, int32_t srcSize, Filter filter) {
  AxisPlan p;
  const int64_t S = a.srcLen, D = a.dstLen;
  auto absolute = [&](int64_t k) { return a.srcStart + (a.mirror ? S - 1 - k : k); };
  // Visible: inside the destination, and the centre's source pixel inside the source.
  int64_t lo = std::max<int64_t>(0, -a.dstStart);
  int64_t hi = std::min<int64_t>(D, dstSize - a.dstStart);
  // Centre indices never decrease as the destination index grows, so trimming the two ends leaves
  // no unusable index in between.
  while (lo < hi) {
    const int64_t s = absolute(CentreIndex(lo, S, D));
    if (s >= 0 && s < srcSize) break;
    ++lo;
  }
  while (hi > lo) {
    const int64_t s = absolute(CentreIndex(hi - 1, S, D));
    if (s >= 0 && s < srcSize) break;
    --hi;
  }
  // Nothing visible: count stays 0 and `first` stays empty, and the minmax lookup below never
  // meets an empty tap list.
  if (lo >= hi) return p;
  p.dst0 = static_cast<int32_t>(a.dstStart + lo);
  p.count = static_cast<int32_t>(hi - lo);
  p.first.reserve(static_cast<size_t>(p.count) + 1);

  const int64_t g = std::gcd(S, D);
  const int64_t Sp = S / g, Dp = D / g;
  int64_t total = 1;
  if (filter == Filter::Area) total = S > D ? Sp : (S < D ? 2 * Dp : 1);
  const bool rescale = total > kMaxAxisTotal;
  p.total = static_cast<int32_t>(rescale ? kMaxAxisTotal : total);

  auto add = [&](int64_t k, int64_t w) {
    const int64_t s = std::clamp<int64_t>(absolute(k), 0, srcSize - 1);
    p.tap.push_back(static_cast<int32_t>(s));
    p.weight.push_back(static_cast<int32_t>(w));
  };
  // Logical source indices whose pixels exist; the others all clamp to an
  // edge pixel and are merged into one tap, so an absurd source extent costs
  // no more than the source's own size.
  const int64_t inLo = std::clamp<int64_t>(a.mirror ? a.srcStart + S - srcSize : -a.srcStart, 0, S);
  // Splits the logical indices into [0, inLo), [inLo, inHi) and [inHi, S). Unmirrored, srcStart =
  // -3, S = 10 and srcSize = 5 give inLo = 3 and inHi = 8: indices 0 to 2 clamp to pixel 0, and 8
  // and 9 to pixel 4.
  const int64_t inHi =
      std::clamp<int64_t>(a.mirror ? a.srcStart + S : srcSize - a.srcStart, inLo, S);
  for (int64_t i = lo; i < hi; ++i) {
    p.first.push_back(static_cast<int32_t>(p.tap.size()));
    const size_t start = p.tap.size();
    if (filter == Filter::Nearest || S == D || (filter == Filter::Cover && S < D)) {
      add(CentreIndex(i, S, D), total);
    } else if (filter == Filter::Cover) {
      const int64_t k0 = (i * S) / D;
      const int64_t k1 = ((i + 1) * S + D - 1) / D;  // exclusive
      if (k0 < std::min(k1, inLo)) add(k0, 1);
      for (int64_t k = std::max(k0, inLo); k < std::min(k1, inHi); ++k) add(k, 1);
      if (std::max(k0, inHi) < k1) add(k1 - 1, 1);
    } else if (S > D) {
      // Measured in units where a source pixel is Dp long and a destination pixel Sp. For S = 5
      // and D = 2, pixel 0 spans [0, 5) with weights 2, 2, 1 and pixel 1 spans [5, 10) with 1, 2,
      // 2, sharing source pixel 2.
      const int64_t begin = i * Sp, end = (i + 1) * Sp;
      const int64_t k0 = begin / Dp, k1 = (end + Dp - 1) / Dp;  // exclusive
      // Weight of logical pixels [ka, kb): the length they cover of [begin, end).
      auto covered = [&](int64_t ka, int64_t kb) {
        return std::min(kb * Dp, end) - std::max(ka * Dp, begin);
      };
      if (k0 < std::min(k1, inLo)) add(k0, covered(k0, std::min(k1, inLo)));
      for (int64_t k = std::max(k0, inLo); k < std::min(k1, inHi); ++k) {
        const int64_t w = covered(k, k + 1);
        if (w > 0) add(k, w);
      }
      if (std::max(k0, inHi) < k1) add(k1 - 1, covered(std::max(k0, inHi), k1));
    } else {
      // num / den is the destination centre measured from the centre of source pixel 0. For S = 2
      // and D = 4, den is 4 and num runs -1, 1, 3, 5: all of pixel 0, then weights 3 and 1, then 1
      // and 3, then all of pixel 1.
      const int64_t num = (2 * i + 1) * Sp - Dp;
      const int64_t den = 2 * Dp;
      if (num <= 0) {
        add(0, den);
      } else {
        const int64_t k0 = num / den, f = num % den;
        // The last source pixel has no right neighbour to blend with, and a zero fraction would
        // only add a tap of weight 0.
        if (k0 >= S - 1 || f == 0) {
          add(std::min(k0, S - 1), den);
        } else {
          add(k0, den - f);
          add(k0 + 1, f);
        }
      }
    }
    if (rescale) Rescale(p.weight, start, total);
  }
  // The closing offset lets first[i + 1] - first[i] give the tap count of the last pixel too.
  p.first.push_back(static_cast<int32_t>(p.tap.size()));
  const auto [mn, mx] = std::minmax_element(p.tap.begin(), p.tap.end());
  p.srcMin = *mn;
  p.srcMax = *mx;
  return p;
}

PaddedTaps PadTaps(const AxisPlan& plan) {
  PaddedTaps p;
  const auto nx = static_cast<size_t>(plan.count);
  for (size_t i = 0; i < nx; ++i) p.per = std::max(p.per, plan.first[i + 1] - plan.first[i]);
  const auto per = static_cast<size_t>(p.per);
  p.taps.resize(nx * per);
  for (size_t i = 0; i < nx; ++i) {
    const int32_t n = plan.first[i + 1] - plan.first[i];
    for (int32_t k = 0; k < p.per; ++k) {
      // Padding repeats the pixel's last real tap, so a weight-0 entry still points at a valid
      // column.
      const int32_t t = plan.first[i] + std::min(k, n - 1);
      p.taps[i * per + static_cast<size_t>(k)] = {plan.tap[t] - plan.srcMin,
                                                  k < n ? plan.weight[t] : 0};
    }
  }
  return p;
}

}  // namespace lienzo::gdi::detail
