/*
 * Turns a decoded picture upright and hands it over by one of two routes, chosen by whether the
 * sink offers a row stream. Both routes keep one order: turn, exchange red and blue for RGBA
 * input, then convert colours, since the transform expects BGRA. The last two steps work in place
 * on the sink's rows, not on the stored raster.
 */
#include "platform/runtime/picture/upright_delivery.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/runtime/picture/exif_orientation.h"

namespace lienzo::rt::picture {

// Bytes 1 and 3 of each pixel stay put, so a second call undoes the first.
void SwapRedBlue(uint8_t* row, int32_t width) {
  for (int32_t x = 0; x < width; ++x, row += 4) std::swap(row[0], row[2]);
}

void ConvertRows(const Raster& r, const ColourTransform* colour) {
  if (colour == nullptr) return;
  for (int32_t y = 0; y < r.height; ++y) colour->Apply(r.Row(y), r.width);
}

void DeliverUpright(const Raster& stored, const gdi::Orientation& turn, ChannelOrder order,
                    bool transparent, const ColourTransform* colour, RasterSink& sink) {
  const bool swap = turn.SwapsSides();
  // With the sides swapped, 4000 x 3000 stored becomes 3000 x 4000 upright.
  const int32_t uw = swap ? stored.height : stored.width;
  const int32_t uh = swap ? stored.width : stored.height;
  CheckRasterSize(uw, uh);
  const bool rgba = order == ChannelOrder::kRgba;
  if (RowSink* stream = sink.StreamRows(uw, uh, RowOrder::kTopDown, transparent)) {
    // Sixteen upright rows at a time: across the diagonal they are stored
    // columns, and sixteen pixels of each stored row make one cache line.
    constexpr int32_t kBand = 16;
    const size_t rowBytes = size_t{4} * static_cast<size_t>(uw);
    std::vector<uint8_t> band(rowBytes * kBand);
    for (int32_t y0 = 0; y0 < uh; y0 += kBand) {
      // The last band may be short: 40 rows go as 16, 16 and 8.
      const int32_t count = std::min(kBand, uh - y0);
      UprightRows(stored, turn, y0, count, band.data(), static_cast<ptrdiff_t>(rowBytes));
      for (int32_t k = 0; k < count; ++k) {
        uint8_t* out = stream->Row();
        std::memcpy(out, band.data() + rowBytes * static_cast<size_t>(k), rowBytes);
        if (rgba) SwapRedBlue(out, uw);
        if (colour != nullptr) colour->Apply(out, uw);
        stream->Push();
      }
    }
    return;
  }
  const Raster dst = sink.Allocate(uw, uh);
  ApplyOrientation(stored, turn, dst);
  if (rgba)
    for (int32_t y = 0; y < dst.height; ++y) SwapRedBlue(dst.Row(y), dst.width);
  ConvertRows(dst, colour);
}

}  // namespace lienzo::rt::picture
