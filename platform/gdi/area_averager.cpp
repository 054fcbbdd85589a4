// The streamed area average: the columns-first HALFTONE pass of resample.cpp
// fed one source row at a time. Each source row is weighted into the column
// sums of every destination row whose taps include it; a destination row is
// finished (through its padded horizontal taps, rounded and divided) when its
// last tap is in. The sums are exact integers below 2^31, so the order in
// which rows add up, and whether columns or rows are weighed first, does not
// change a single pixel.
#include "platform/gdi/area_averager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/gdi/resample_kernels.h"
#include "platform/gdi/resample_plan.h"

namespace lienzo::gdi {

using detail::AxisPlan;
using detail::Filter;
using detail::MakeAxis;
using detail::PaddedTaps;
using detail::PlanAxis;
using namespace detail::kernels;

struct AreaAverager::State {
  State(int32_t srcWidth, int32_t srcHeight, const PixelView& target, Order o)
      : px(PlanAxis(MakeAxis(0, target.width, 0, srcWidth), target.width, srcWidth, Filter::Area)),
        py(PlanAxis(MakeAxis(0, target.height, 0, srcHeight), target.height, srcHeight,
                    Filter::Area)),
        taps(detail::PadTaps(px)),
        total(static_cast<uint32_t>(px.total) * static_cast<uint32_t>(py.total)),
        divide(total),
        view(target),
        order(o),
        height(srcHeight) {}

  AxisPlan px, py;
  PaddedTaps taps;
  uint32_t total;
  Divider divide;
  PixelView view;
  Order order;
  int32_t height;
  size_t span = 0;  // source columns the taps read, from px.srcMin

  // For each source row, the destination rows it feeds with their weights.
  struct Use {
    int32_t row;
    uint32_t weight;
  };
  std::vector<int32_t> useFirst;  // height + 1 offsets into uses
  std::vector<Use> uses;
  std::vector<int32_t> missing;  // taps each destination row still waits for
  std::vector<int32_t> tapCount;
  // Column sums of the destination rows in progress, destination row j in
  // slot j % slots: rows in progress are consecutive and all fed by the
  // current source row, so they never share a slot.
  int32_t slots = 1;
  std::vector<uint32_t> sums;
  std::vector<uint8_t> line;
  int32_t delivered = 0;
  int32_t written = 0;
};

std::unique_ptr<AreaAverager> AreaAverager::Create(int32_t srcWidth, int32_t srcHeight,
                                                   const PixelView& target, Order order) {
  if (srcWidth <= 0 || srcHeight <= 0 || target.width <= 0 || target.height <= 0 ||
      target.bitsPixel != 32 || target.top == nullptr)
    return nullptr;
  try {
    auto s = std::make_unique<State>(srcWidth, srcHeight, target, order);
    const AxisPlan& py = s->py;
    if (s->px.count != target.width || py.count != target.height) return nullptr;
    s->span = static_cast<size_t>(s->px.srcMax - s->px.srcMin + 1);
    s->useFirst.assign(static_cast<size_t>(srcHeight) + 1, 0);
    for (const int32_t t : py.tap) ++s->useFirst[static_cast<size_t>(t) + 1];
    for (size_t y = 0; y < static_cast<size_t>(srcHeight); ++y) {
      s->slots = std::max(s->slots, s->useFirst[y + 1]);
      s->useFirst[y + 1] += s->useFirst[y];
    }
    s->uses.resize(py.tap.size());
    std::vector<int32_t> fill(s->useFirst.begin(), s->useFirst.end() - 1);
    s->tapCount.resize(static_cast<size_t>(py.count));
    for (int32_t j = 0; j < py.count; ++j) {
      s->tapCount[j] = py.first[j + 1] - py.first[j];
      for (int32_t t = py.first[j]; t < py.first[j + 1]; ++t) {
        s->uses[static_cast<size_t>(fill[static_cast<size_t>(py.tap[t])]++)] = {
            j, static_cast<uint32_t>(py.weight[t])};
      }
    }
    s->missing = s->tapCount;
    s->sums.resize(static_cast<size_t>(s->slots) * s->span * 4);
    s->line.resize(static_cast<size_t>(target.width) * 4);
    return std::unique_ptr<AreaAverager>(new AreaAverager(std::move(s)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

AreaAverager::AreaAverager(std::unique_ptr<State> state) : s_(std::move(state)) {}
AreaAverager::~AreaAverager() = default;

void AreaAverager::AddRow(const uint8_t* row) {
  State& s = *s_;
  if (s.delivered >= s.height) return;
  const int32_t y = s.order == Order::kTopDown ? s.delivered : s.height - 1 - s.delivered;
  ++s.delivered;
  const uint8_t* in = row + 4 * static_cast<ptrdiff_t>(s.px.srcMin);
  const size_t n = s.span * 4;
  for (int32_t u = s.useFirst[y]; u < s.useFirst[y + 1]; ++u) {
    const State::Use use = s.uses[static_cast<size_t>(u)];
    uint32_t* sums = s.sums.data() + static_cast<size_t>(use.row % s.slots) * n;
    const size_t j = static_cast<size_t>(use.row);
    if (s.missing[j] == s.tapCount[j]) {
      ColumnInit(sums, in, use.weight, n);
    } else {
      ColumnAdd(sums, in, use.weight, n);
    }
    if (--s.missing[j] > 0) continue;
    RowTaps(sums, s.taps.taps.data(), s.taps.per, static_cast<size_t>(s.px.count), s.total / 2,
            s.divide, s.line.data());
    uint8_t* out = s.view.top + static_cast<ptrdiff_t>(s.view.stride) * (s.py.dst0 + use.row) +
                   4 * static_cast<ptrdiff_t>(s.px.dst0);
    std::memcpy(out, s.line.data(), s.line.size());
    ++s.written;
  }
}

bool AreaAverager::done() const {
  return s_->written == s_->py.count;
}

}  // namespace lienzo::gdi
