#pragma once
// The HALFTONE shrink of a picture that arrives one row at a time, for the
// platform layer's own code (the picture loader shows a large picture this
// way without ever holding it whole). The target's pixels are exactly those
// that StretchBlt in HALFTONE gives from the whole picture, held as a 32-bit
// bitmap, onto a 32-bit bitmap of the target's size: the same plan, the same
// integer sums, the same rounding.
//
// Memory: the plans, one row of column sums per destination row in progress
// (two for a shrink; a source row feeds at most two of them) and one output
// line, so it follows the source's width and the target, never the
// source's height.
#include <cstdint>
#include <memory>

#include "platform/gdi/gdi_access.h"

namespace lienzo::gdi {

class AreaAverager {
 public:
  enum class Order { kTopDown, kBottomUp };

  // An averager of a srcWidth x srcHeight picture whose rows come in `order`
  // into the whole of `target` (32 bits per pixel, which it must outlive).
  // Null when a size is not positive or working memory runs out.
  static std::unique_ptr<AreaAverager> Create(int32_t srcWidth, int32_t srcHeight,
                                              const PixelView& target, Order order);
  ~AreaAverager();
  AreaAverager(const AreaAverager&) = delete;
  AreaAverager& operator=(const AreaAverager&) = delete;

  // The next source row in the averager's order: srcWidth pixels of four
  // bytes (blue, green, red and a fourth byte, which is averaged too). A
  // target row is written as soon as its last source row is in. Rows past
  // the last one are ignored.
  void AddRow(const uint8_t* row);
  // The same for a band of `count` source rows from the `first` in the
  // averager's order (rows[i] the first + i-th), from any thread, at the same
  // time as other bands: each band finishes the target rows whose source
  // rows it holds all of; a target row that also takes rows of other bands
  // gets this band's column sums added to theirs, and the band that brings
  // the last of them finishes it. The sums are exact, so the target is
  // that of AddRow, pixel for pixel, whatever the bands and their order.
  // Each source row in one band only; not to be mixed with AddRow. False
  // when working memory runs out (the target is then not complete).
  bool AddRows(int32_t first, int32_t count, const uint8_t* const* rows);
  // Whether every row of the target is written.
  bool done() const;

 private:
  struct State;
  explicit AreaAverager(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace lienzo::gdi
