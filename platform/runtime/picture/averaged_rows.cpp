#include "platform/runtime/picture/averaged_rows.h"

#include "platform/core/error.h"
#include "platform/runtime/picture/picture_background.h"

namespace lienzo::rt::picture {

AveragedRows::AveragedRows(int32_t width, int32_t height, RowOrder order, bool transparent,
                           const gdi::PixelView& target)
    : row_(static_cast<size_t>(width) * 4), width_(width), transparent_(transparent) {
  averager_ =
      gdi::AreaAverager::Create(width, height, target,
                                order == RowOrder::kTopDown ? gdi::AreaAverager::Order::kTopDown
                                                            : gdi::AreaAverager::Order::kBottomUp);
  if (!averager_) Raise(err::kOutOfMemory);
}

void AveragedRows::Push() {
  // Composed here, row by row, as the loader composes a whole raster.
  if (transparent_) ComposeRow(row_.data(), width_, kPictureBackground);
  // No row number is passed: rows must arrive in the order given to the constructor.
  averager_->AddRow(row_.data());
}

void AveragedRows::PushRow(const uint8_t* row, int32_t width) {
  // Opaque rows are averaged where they are; others composed in a copy.
  if (transparent_ || width != width_) {
    RowSink::PushRow(row, width);
    return;
  }
  averager_->AddRow(row);
}

}  // namespace lienzo::rt::picture
