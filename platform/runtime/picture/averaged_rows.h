#pragma once
// Decoded rows averaged straight into the picture as it is shown: a row sink
// over the drawing layer's streamed area average, so that a large picture
// shown small is never held at its full size.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/area_averager.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

class AveragedRows final : public RowSink, public BandedRows {
 public:
  // Rows of a width x height picture in `order`, averaged into the whole of
  // `target` (32 bits per pixel); 7 when working memory runs out.
  AveragedRows(int32_t width, int32_t height, RowOrder order, bool transparent,
               const gdi::PixelView& target);
  uint8_t* Row() override { return row_.data(); }
  void Push() override;
  void PushRow(const uint8_t* row, int32_t width) override;
  // Opaque rows only: averaged in bands on the decoder's threads.
  BandedRows* Bands() override { return transparent_ ? nullptr : this; }
  bool PushBand(int32_t first, int32_t count, const uint8_t* const* rows) override {
    return averager_->AddRows(first, count, rows);
  }
  // Whether every row of the target is written.
  bool done() const { return averager_->done(); }

 private:
  std::vector<uint8_t> row_;
  int32_t width_;
  bool transparent_;
  std::unique_ptr<gdi::AreaAverager> averager_;
};

}  // namespace lienzo::rt::picture
