// Scaled copies: the four stretch modes.
//
// Every axis is planned once per copy: for each visible destination index a
// short list of source coordinates ("taps") and integer weights. The copy
// then runs separably, row by row, with no allocation per pixel.
//
// HALFTONE weights: on a shrinking axis each destination pixel averages every
// source pixel it covers, weighted by the covered length, measured exactly in
// units of 1/D' (sizes reduced by their gcd), so the weights of one pixel
// sum to S'. On an enlarging axis the destination centre is interpolated
// linearly between the two nearest source centres, with weights in units of
// 1/(2D') summing to 2D'. Equal sizes give one tap of weight 1. An axis
// whose total would exceed 2048 has its weights rescaled to sum to 2048
// (cumulative rounding, so the sum stays exact). The product of both totals
// then stays below 2^22, every accumulator below 2^31, and the final
// division (sum + total/2) / total — exactly rounded, done with a precomputed
// reciprocal — gives the exact rounded box average for a shrink by whole
// factors up to 2048.
//
// AND / OR (modes 1, 2): a shrinking axis combines every source pixel the
// destination pixel touches; an enlarging axis takes the nearest. Nearest
// (mode 3) maps the destination centre to the source pixel under it.
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/gdi/blit_geometry.h"
#include "platform/gdi/pixel_rows.h"
#include "platform/gdi/resample_kernels.h"

namespace lienzo::gdi::detail {
namespace {

using namespace kernels;

constexpr int64_t kMaxAxisTotal = 2048;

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

enum class Filter { Nearest, Cover, Area };

// Logical source index under the centre of destination index i.
int64_t CentreIndex(int64_t i, int64_t S, int64_t D) {
  return ((2 * i + 1) * S) / (2 * D);
}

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

AxisPlan PlanAxis(const BlitAxis& a, int32_t dstSize, int32_t srcSize, Filter filter) {
  AxisPlan p;
  const int64_t S = a.srcLen, D = a.dstLen;
  auto absolute = [&](int64_t k) { return a.srcStart + (a.mirror ? S - 1 - k : k); };
  // Visible: inside the destination, and the centre's source pixel inside the source.
  int64_t lo = std::max<int64_t>(0, -a.dstStart);
  int64_t hi = std::min<int64_t>(D, dstSize - a.dstStart);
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
      const int64_t num = (2 * i + 1) * Sp - Dp;
      const int64_t den = 2 * Dp;
      if (num <= 0) {
        add(0, den);
      } else {
        const int64_t k0 = num / den, f = num % den;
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
  p.first.push_back(static_cast<int32_t>(p.tap.size()));
  const auto [mn, mx] = std::minmax_element(p.tap.begin(), p.tap.end());
  p.srcMin = *mn;
  p.srcMax = *mx;
  return p;
}

// Source rows as packed values over the columns the copy uses.
class SourceRows {
 public:
  SourceRows(const Bitmap& src, int32_t x0, int32_t x1) : src_(src), x0_(x0), n_(x1 - x0 + 1) {
    if (src.format.layout != Layout::Bgrx32) scratch_.resize(static_cast<size_t>(n_));
  }
  // Element k is source column x0 + k; valid until the next call.
  const uint32_t* Row(int32_t y) {
    if (scratch_.empty()) return reinterpret_cast<const uint32_t*>(src_.Row(y)) + x0_;
    ReadRow(src_, y, x0_, n_, scratch_.data());
    return scratch_.data();
  }
  int32_t x0() const { return x0_; }
  // Rows point into the bitmap itself, so two of them can be held at once.
  bool direct() const { return scratch_.empty(); }

 private:
  const Bitmap& src_;
  int32_t x0_;
  int32_t n_;
  std::vector<uint32_t> scratch_;
};

// For a copy that shrinks vertically: every source row is weighted once into
// the row of sums of the destination rows it covers, so the horizontal taps
// run only once per destination row.
bool AreaResampleColumnsFirst(Bitmap& dst, const Bitmap& src, const AxisPlan& px,
                              const AxisPlan& py) {
  const auto nx = static_cast<size_t>(px.count);
  const auto span = static_cast<size_t>(px.srcMax - px.srcMin + 1);
  SourceRows rows(src, px.srcMin, px.srcMax);
  // Every destination pixel gets the same number of taps (padded with weight
  // 0), so the tap loop runs a constant count and never mispredicts.
  int32_t most = 1;
  for (size_t i = 0; i < nx; ++i) most = std::max(most, px.first[i + 1] - px.first[i]);
  std::vector<Tap> taps(nx * static_cast<size_t>(most));
  for (size_t i = 0; i < nx; ++i) {
    const int32_t n = px.first[i + 1] - px.first[i];
    for (int32_t k = 0; k < most; ++k) {
      const int32_t t = px.first[i] + std::min(k, n - 1);
      taps[i * static_cast<size_t>(most) + static_cast<size_t>(k)] = {px.tap[t] - px.srcMin,
                                                                      k < n ? px.weight[t] : 0};
    }
  }
  const uint32_t total = static_cast<uint32_t>(px.total) * static_cast<uint32_t>(py.total);
  const Divider divide(total);
  std::vector<uint32_t> acc(span * 4);
  std::vector<uint32_t> line(nx);
  std::unique_ptr<ColorMatcher> matcher;
  if (dst.format.indexed()) matcher = std::make_unique<ColorMatcher>(dst);

  for (int32_t j = 0; j < py.count; ++j) {
    // Rows two at a time: half the passes over the sums. Rows of other
    // formats are converted into one scratch row, so they go one at a time.
    const int32_t t0 = py.first[j], t1 = py.first[j + 1];
    ColumnInit(acc.data(), reinterpret_cast<const uint8_t*>(rows.Row(py.tap[t0])),
               static_cast<uint32_t>(py.weight[t0]), span * 4);
    int32_t t = t0 + 1;
    for (; t + 1 < t1 && rows.direct(); t += 2) {
      ColumnAdd2(acc.data(), reinterpret_cast<const uint8_t*>(rows.Row(py.tap[t])),
                 static_cast<uint32_t>(py.weight[t]),
                 reinterpret_cast<const uint8_t*>(rows.Row(py.tap[t + 1])),
                 static_cast<uint32_t>(py.weight[t + 1]), span * 4);
    }
    for (; t < t1; ++t) {
      ColumnAdd(acc.data(), reinterpret_cast<const uint8_t*>(rows.Row(py.tap[t])),
                static_cast<uint32_t>(py.weight[t]), span * 4);
    }
    RowTaps(acc.data(), taps.data(), most, nx, total / 2, divide,
            reinterpret_cast<uint8_t*>(line.data()));
    WriteRow(dst, py.dst0 + j, px.dst0, px.count, line.data(), matcher.get());
  }
  return true;
}

bool AreaResample(Bitmap& dst, const Bitmap& src, const AxisPlan& px, const AxisPlan& py) {
  const auto nx = static_cast<size_t>(px.count);
  SourceRows rows(src, px.srcMin, px.srcMax);

  std::vector<TapPair> pairs;
  std::vector<int32_t> pairFirst;
  pairs.reserve(px.tap.size() / 2 + nx);
  pairFirst.reserve(nx + 1);
  for (size_t i = 0; i < nx; ++i) {
    pairFirst.push_back(static_cast<int32_t>(pairs.size()));
    for (int32_t t = px.first[i]; t < px.first[i + 1]; t += 2) {
      const bool single = t + 1 >= px.first[i + 1];
      const int32_t a = px.tap[t] - px.srcMin;
      const int32_t b = single ? a : px.tap[t + 1] - px.srcMin;
      const auto wa = static_cast<uint32_t>(px.weight[t]);
      const auto wb = single ? 0u : static_cast<uint32_t>(px.weight[t + 1]);
      pairs.push_back({a, b, wa | (wb << 16)});
    }
  }
  pairFirst.push_back(static_cast<int32_t>(pairs.size()));

  // Horizontal results of recently used source rows; consecutive destination
  // rows share at most their boundary rows, so a few slots suffice.
  constexpr int kSlots = 4;
  std::array<std::vector<uint32_t>, kSlots> cache;
  std::array<int32_t, kSlots> cachedRow;
  cachedRow.fill(-1);
  for (auto& c : cache) c.resize(nx * 4);
  auto horizontal = [&](int32_t sy) -> const uint32_t* {
    const int slot = sy % kSlots;
    std::vector<uint32_t>& h = cache[slot];
    if (cachedRow[slot] != sy) {
      cachedRow[slot] = sy;
      HorizontalPass(reinterpret_cast<const uint8_t*>(rows.Row(sy)), pairs.data(), pairFirst.data(),
                     nx, h.data());
    }
    return h.data();
  };

  const uint32_t total = static_cast<uint32_t>(px.total) * static_cast<uint32_t>(py.total);
  const Divider divide(total);
  const uint32_t half = total / 2;
  std::vector<uint32_t> acc(nx * 4);
  std::vector<uint32_t> line(nx);
  std::unique_ptr<ColorMatcher> matcher;
  if (dst.format.indexed()) matcher = std::make_unique<ColorMatcher>(dst);

  for (int32_t j = 0; j < py.count; ++j) {
    const int32_t t0 = py.first[j], t1 = py.first[j + 1];
    if (t1 - t0 >= 2) {
      const uint32_t* h0 = horizontal(py.tap[t0]);
      const uint32_t* h1 = horizontal(py.tap[t0 + 1]);
      MulAdd2(acc.data(), h0, static_cast<uint32_t>(py.weight[t0]), h1,
              static_cast<uint32_t>(py.weight[t0 + 1]), half, nx * 4);
      for (int32_t t = t0 + 2; t < t1; ++t) {
        MulAdd(acc.data(), horizontal(py.tap[t]), static_cast<uint32_t>(py.weight[t]), nx * 4);
      }
    } else {
      std::fill(acc.begin(), acc.end(), half);
      MulAdd(acc.data(), horizontal(py.tap[t0]), static_cast<uint32_t>(py.weight[t0]), nx * 4);
    }
    DivideChannels(acc.data(), divide, nx, reinterpret_cast<uint8_t*>(line.data()));
    WriteRow(dst, py.dst0 + j, px.dst0, px.count, line.data(), matcher.get());
  }
  return true;
}

bool CombineResample(Bitmap& dst, const Bitmap& src, const AxisPlan& px, const AxisPlan& py,
                     int32_t mode) {
  const auto nx = static_cast<size_t>(px.count);
  SourceRows rows(src, px.srcMin, px.srcMax);
  const bool useAnd = mode == BLACKONWHITE;
  const uint32_t identity = useAnd ? 0xFFFFFFFFu : 0u;
  std::vector<uint32_t> line(nx);
  std::unique_ptr<ColorMatcher> matcher;
  if (dst.format.indexed()) matcher = std::make_unique<ColorMatcher>(dst);

  for (int32_t j = 0; j < py.count; ++j) {
    std::fill(line.begin(), line.end(), identity);
    for (int32_t t = py.first[j]; t < py.first[j + 1]; ++t) {
      const uint32_t* in = rows.Row(py.tap[t]);
      for (size_t i = 0; i < nx; ++i) {
        uint32_t c = identity;
        for (int32_t k = px.first[i]; k < px.first[i + 1]; ++k) {
          const uint32_t v = in[px.tap[k] - px.srcMin];
          c = useAnd ? (c & v) : (c | v);
        }
        line[i] = useAnd ? (line[i] & c) : (line[i] | c);
      }
    }
    WriteRow(dst, py.dst0 + j, px.dst0, px.count, line.data(), matcher.get());
  }
  return true;
}

}  // namespace

bool Resample(Bitmap& dst, const Bitmap& src, const BlitAxis& x, const BlitAxis& y, int32_t mode) {
  Filter filter = Filter::Cover;
  if (mode == COLORONCOLOR) filter = Filter::Nearest;
  if (mode == HALFTONE) filter = Filter::Area;
  const AxisPlan px = PlanAxis(x, dst.width, src.width, filter);
  const AxisPlan py = PlanAxis(y, dst.height, src.height, filter);
  if (px.count == 0 || py.count == 0) return true;
  if (filter == Filter::Area) {
    // Shrinking vertically, the source rows outnumber the destination rows:
    // weigh columns first. Otherwise weigh rows first and reuse them.
    const bool columnsFirst = y.srcLen > y.dstLen;
    return columnsFirst ? AreaResampleColumnsFirst(dst, src, px, py)
                        : AreaResample(dst, src, px, py);
  }
  // Nearest is the combination of single taps.
  return CombineResample(dst, src, px, py, mode == COLORONCOLOR ? WHITEONBLACK : mode);
}

}  // namespace lienzo::gdi::detail
