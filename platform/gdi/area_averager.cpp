// The streamed area average: the columns-first HALFTONE pass of resample.cpp
// fed one source row at a time. Each source row is weighted into the column
// sums of every destination row whose taps include it; a destination row is
// finished (through its padded horizontal taps, rounded and divided) when its
// last tap is in. The sums are exact integers below 2^31, so the order in
// which rows add up, and whether columns or rows are weighed first, does not
// change a single pixel.
#include "platform/gdi/area_averager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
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
  std::atomic<int32_t> written = 0;

  // AddRows: the column sums of target rows that bands share, and the taps
  // each still waits for.
  struct Shared {
    std::vector<uint32_t> sums;
    int32_t missing = 0;
  };
  std::mutex mutex;
  std::map<int32_t, Shared> shared;

  // Target row j from its column sums, through `line`.
  void Finish(int32_t j, const uint32_t* sums, uint8_t* line) {
    RowTaps(sums, taps.taps.data(), taps.per, static_cast<size_t>(px.count), total / 2, divide,
            line);
    uint8_t* out = view.top + static_cast<ptrdiff_t>(view.stride) * (py.dst0 + j) +
                   4 * static_cast<ptrdiff_t>(px.dst0);
    std::memcpy(out, line, static_cast<size_t>(px.count) * 4);
    ++written;
  }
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
    s.Finish(use.row, sums, s.line.data());
  }
}

bool AreaAverager::AddRows(int32_t first, int32_t count, const uint8_t* const* rows) {
  State& s = *s_;
  first = std::max(first, 0);
  count = std::min(count, s.height - first);
  if (count <= 0) return true;
  // The band's source rows, top down.
  const bool topDown = s.order == Order::kTopDown;
  const int32_t y0 = topDown ? first : s.height - first - count;
  const int32_t y1 = y0 + count;
  if (s.useFirst[y0] == s.useFirst[y1]) return true;
  const auto rowOf = [&](int32_t y) { return rows[topDown ? y - y0 : y1 - 1 - y]; };
  // The target rows the band feeds, and how many of each one's taps it holds.
  const int32_t j0 = s.uses[static_cast<size_t>(s.useFirst[y0])].row;
  const int32_t j1 = s.uses[static_cast<size_t>(s.useFirst[y1] - 1)].row + 1;
  try {
    std::vector<int32_t> inBand(static_cast<size_t>(j1 - j0), 0);
    for (int32_t y = y0; y < y1; ++y) {
      for (int32_t u = s.useFirst[y]; u < s.useFirst[y + 1]; ++u)
        ++inBand[static_cast<size_t>(s.uses[static_cast<size_t>(u)].row - j0)];
    }
    std::vector<int32_t> seen(inBand.size(), 0);
    const size_t n = s.span * 4;
    std::vector<uint32_t> local(static_cast<size_t>(s.slots) * n);
    std::vector<uint8_t> line(s.line.size());
    for (int32_t y = y0; y < y1; ++y) {
      const uint8_t* in = rowOf(y) + 4 * static_cast<ptrdiff_t>(s.px.srcMin);
      for (int32_t u = s.useFirst[y]; u < s.useFirst[y + 1]; ++u) {
        const State::Use use = s.uses[static_cast<size_t>(u)];
        uint32_t* sums = local.data() + static_cast<size_t>(use.row % s.slots) * n;
        const auto k = static_cast<size_t>(use.row - j0);
        if (seen[k]++ == 0) {
          ColumnInit(sums, in, use.weight, n);
        } else {
          ColumnAdd(sums, in, use.weight, n);
        }
        if (seen[k] < inBand[k]) continue;
        const auto j = static_cast<size_t>(use.row);
        if (inBand[k] == s.tapCount[j]) {
          s.Finish(use.row, sums, line.data());
          continue;
        }
        // Shared with other bands: added to what they brought.
        const std::lock_guard<std::mutex> lock(s.mutex);
        State::Shared& part = s.shared[use.row];
        if (part.sums.empty()) {
          part.sums.assign(sums, sums + n);
          part.missing = s.tapCount[j];
        } else {
          for (size_t i = 0; i < n; ++i) part.sums[i] += sums[i];
        }
        part.missing -= inBand[k];
        if (part.missing == 0) {
          s.Finish(use.row, part.sums.data(), line.data());
          s.shared.erase(use.row);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool AreaAverager::done() const {
  return s_->written == s_->py.count;
}

}  // namespace lienzo::gdi
