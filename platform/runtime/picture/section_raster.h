#pragma once
// A raster that is a 32-bit top-down device-independent section, so that a
// decoder writes straight into the bitmap that the picture object will own.
#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/ole/picture.h"
#include "platform/runtime/picture/averaged_rows.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

// Owns the section until Release(); deletes it otherwise (a decoder that
// fails half-way leaves nothing behind).
class SectionRaster final : public RasterSink {
 public:
  SectionRaster() = default;
  SectionRaster(SectionRaster&& other) noexcept;
  SectionRaster& operator=(SectionRaster&& other) noexcept;
  SectionRaster(const SectionRaster&) = delete;
  SectionRaster& operator=(const SectionRaster&) = delete;
  ~SectionRaster();

  // One allocation per sink: a second call replaces the first section.
  Raster Allocate(int32_t width, int32_t height) override;
  // With `shown` known and averaged, a picture larger than the shown size
  // (and nowhere smaller) is taken row by row into a section of the shown
  // size, averaged as a HALFTONE StretchBlt of the whole picture would.
  RowSink* StreamRows(int32_t width, int32_t height, RowOrder order, bool transparent) override;
  // False while rows streamed into the section are missing.
  bool complete() const { return !rows_ || rows_->done(); }
  const Raster& raster() const { return raster_; }
  gdi::HBITMAP bitmap() const { return bitmap_; }
  gdi::HBITMAP Release();

 private:
  void Reset();
  gdi::HBITMAP bitmap_ = 0;
  Raster raster_;
  std::unique_ptr<AveragedRows> rows_;  // writes into the section: goes first
};

// Wraps a handle in a picture object that owns it; on failure the handle is
// released (by `destroy`) and the failure raised (7 when memory ran out,
// else 481).
ole::PicturePtr WrapOwnedHandle(const ole::PICTDESC& desc, bool (*destroy)(gdi::HANDLE));

// The finished raster as a bitmap picture (PICTYPE_BITMAP, no palette).
ole::PicturePtr BitmapPicture(SectionRaster&& section);

}  // namespace lienzo::rt::picture
