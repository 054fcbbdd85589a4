// Scaled copies: the four stretch modes.
//
// Every axis is planned once per copy (resample_plan.h). The copy then runs
// separably, row by row, with no allocation per pixel. For HALFTONE the final
// division (sum + total/2) / total is exactly rounded, done with a
// precomputed reciprocal, and gives the exact rounded box average for a
// shrink by whole factors up to kMaxAxisTotal.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "platform/gdi/blit_geometry.h"
#include "platform/gdi/pixel_rows.h"
#include "platform/gdi/resample_kernels.h"
#include "platform/gdi/resample_plan.h"

namespace lienzo::gdi::detail {
namespace {

using namespace kernels;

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
  const uint8_t* Bytes(int32_t y) { return reinterpret_cast<const uint8_t*>(Row(y)); }
  // Rows point into the bitmap itself, so two of them can be held at once.
  bool direct() const { return scratch_.empty(); }

 private:
  const Bitmap& src_;
  int32_t x0_;
  int32_t n_;
  std::vector<uint32_t> scratch_;
};

// What every executor sets up alike: the source rows over the columns the
// copy reads, one destination line of packed values, and its writer (with
// the colour matcher an indexed destination needs).
class RowCopy {
 public:
  RowCopy(Bitmap& dst, const Bitmap& src, const AxisPlan& px, const AxisPlan& py)
      : rows(src, px.srcMin, px.srcMax),
        nx(static_cast<size_t>(px.count)),
        dst_(dst),
        px_(px),
        py_(py),
        line_(nx) {
    if (dst.format.indexed()) matcher_ = std::make_unique<ColorMatcher>(dst);
  }
  uint32_t* line() { return line_.data(); }
  uint8_t* lineBytes() { return reinterpret_cast<uint8_t*>(line_.data()); }
  // The line into the j-th visible destination row.
  void Write(int32_t j) {
    WriteRow(dst_, py_.dst0 + j, px_.dst0, px_.count, line_.data(), matcher_.get());
  }

  SourceRows rows;
  const size_t nx;

 private:
  Bitmap& dst_;
  const AxisPlan& px_;
  const AxisPlan& py_;
  std::vector<uint32_t> line_;
  std::unique_ptr<ColorMatcher> matcher_;
};

// The area average's divisor: the product of both axes' totals.
struct AreaDivision {
  AreaDivision(const AxisPlan& px, const AxisPlan& py)
      : total(static_cast<uint32_t>(px.total) * static_cast<uint32_t>(py.total)),
        half(total / 2),
        divide(total) {}
  uint32_t total;
  uint32_t half;
  Divider divide;
};

// For a copy that shrinks vertically: every source row is weighted once into
// the row of sums of the destination rows it covers, so the horizontal taps
// run only once per destination row.
bool AreaResampleColumnsFirst(Bitmap& dst, const Bitmap& src, const AxisPlan& px,
                              const AxisPlan& py) {
  RowCopy copy(dst, src, px, py);
  SourceRows& rows = copy.rows;
  const auto span = static_cast<size_t>(px.srcMax - px.srcMin + 1);
  const PaddedTaps taps = PadTaps(px);
  const AreaDivision area(px, py);
  std::vector<uint32_t> acc(span * 4);

  for (int32_t j = 0; j < py.count; ++j) {
    // Rows two at a time: half the passes over the sums. Rows of other
    // formats are converted into one scratch row, so they go one at a time.
    const int32_t t0 = py.first[j], t1 = py.first[j + 1];
    ColumnInit(acc.data(), rows.Bytes(py.tap[t0]), static_cast<uint32_t>(py.weight[t0]), span * 4);
    int32_t t = t0 + 1;
    for (; t + 1 < t1 && rows.direct(); t += 2) {
      ColumnAdd2(acc.data(), rows.Bytes(py.tap[t]), static_cast<uint32_t>(py.weight[t]),
                 rows.Bytes(py.tap[t + 1]), static_cast<uint32_t>(py.weight[t + 1]), span * 4);
    }
    for (; t < t1; ++t) {
      ColumnAdd(acc.data(), rows.Bytes(py.tap[t]), static_cast<uint32_t>(py.weight[t]), span * 4);
    }
    RowTaps(acc.data(), taps.taps.data(), taps.per, copy.nx, area.half, area.divide,
            copy.lineBytes());
    copy.Write(j);
  }
  return true;
}

bool AreaResample(Bitmap& dst, const Bitmap& src, const AxisPlan& px, const AxisPlan& py) {
  RowCopy copy(dst, src, px, py);
  const size_t nx = copy.nx;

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
      HorizontalPass(copy.rows.Bytes(sy), pairs.data(), pairFirst.data(), nx, h.data());
    }
    return h.data();
  };

  const AreaDivision area(px, py);
  std::vector<uint32_t> acc(nx * 4);
  for (int32_t j = 0; j < py.count; ++j) {
    const int32_t t0 = py.first[j], t1 = py.first[j + 1];
    if (t1 - t0 >= 2) {
      const uint32_t* h0 = horizontal(py.tap[t0]);
      const uint32_t* h1 = horizontal(py.tap[t0 + 1]);
      MulAdd2(acc.data(), h0, static_cast<uint32_t>(py.weight[t0]), h1,
              static_cast<uint32_t>(py.weight[t0 + 1]), area.half, nx * 4);
      for (int32_t t = t0 + 2; t < t1; ++t) {
        MulAdd(acc.data(), horizontal(py.tap[t]), static_cast<uint32_t>(py.weight[t]), nx * 4);
      }
    } else {
      std::fill(acc.begin(), acc.end(), area.half);
      MulAdd(acc.data(), horizontal(py.tap[t0]), static_cast<uint32_t>(py.weight[t0]), nx * 4);
    }
    DivideChannels(acc.data(), area.divide, nx, copy.lineBytes());
    copy.Write(j);
  }
  return true;
}

bool CombineResample(Bitmap& dst, const Bitmap& src, const AxisPlan& px, const AxisPlan& py,
                     int32_t mode) {
  RowCopy copy(dst, src, px, py);
  const bool useAnd = mode == BLACKONWHITE;
  const uint32_t identity = useAnd ? 0xFFFFFFFFu : 0u;
  uint32_t* line = copy.line();

  for (int32_t j = 0; j < py.count; ++j) {
    std::fill(line, line + copy.nx, identity);
    for (int32_t t = py.first[j]; t < py.first[j + 1]; ++t) {
      const uint32_t* in = copy.rows.Row(py.tap[t]);
      for (size_t i = 0; i < copy.nx; ++i) {
        uint32_t c = identity;
        for (int32_t k = px.first[i]; k < px.first[i + 1]; ++k) {
          const uint32_t v = in[px.tap[k] - px.srcMin];
          c = useAnd ? (c & v) : (c | v);
        }
        line[i] = useAnd ? (line[i] & c) : (line[i] | c);
      }
    }
    copy.Write(j);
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
