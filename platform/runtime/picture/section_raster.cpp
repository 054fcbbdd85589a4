/*
 * Holds a picture's pixels in a 32-bit DIB section and turns the finished section into an OLE
 * picture. A decoder either fills the raster from Allocate or, when StreamRows returns a sink,
 * pushes rows to an averager built over a bitmap of the shown size. The section owns the bitmap
 * until Release, through which BitmapPicture hands it to WrapOwnedHandle.
 */
#include "platform/runtime/picture/section_raster.h"

#include <utility>

#include "platform/core/error.h"
#include "platform/gdi/gdi_access.h"

namespace lienzo::rt::picture {

SectionRaster::SectionRaster(SectionRaster&& other) noexcept
    : bitmap_(std::exchange(other.bitmap_, 0)),
      raster_(std::exchange(other.raster_, {})),
      rows_(std::move(other.rows_)) {}

SectionRaster& SectionRaster::operator=(SectionRaster&& other) noexcept {
  if (this != &other) {
    Reset();
    bitmap_ = std::exchange(other.bitmap_, 0);
    raster_ = std::exchange(other.raster_, {});
    rows_ = std::move(other.rows_);
  }
  return *this;
}

SectionRaster::~SectionRaster() {
  Reset();
}

void SectionRaster::Reset() {
  // The averager was built over the bitmap's pixels, so it goes before the bitmap is deleted.
  rows_.reset();
  if (bitmap_ != 0) gdi::DeleteObject(bitmap_);
  bitmap_ = 0;
  raster_ = {};
}

Raster SectionRaster::Allocate(int32_t width, int32_t height) {
  CheckRasterSize(width, height);
  Reset();
  gdi::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(gdi::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down: row 0 is the top row
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = gdi::BI_RGB;
  // Cannot wrap in 32 bits: CheckRasterSize allows at most 2^28 pixels, which is 2^30 bytes.
  info.bmiHeader.biSizeImage = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
  void* bits = nullptr;
  const gdi::HBITMAP bmp = gdi::CreateDIBSection(0, &info, gdi::DIB_RGB_COLORS, &bits, 0, 0);
  if (bmp == 0) Raise(err::kOutOfMemory);
  bitmap_ = bmp;
  gdi::PixelView view;
  if (!gdi::AccessPixels(bmp, &view) || view.bitsPixel != 32 || view.width != width ||
      view.height != height) {
    Reset();
    Raise(err::kOutOfMemory);
  }
  raster_ = Raster{view.top, view.stride, width, height};
  return raster_;
}

RowSink* SectionRaster::StreamRows(int32_t width, int32_t height, RowOrder order,
                                   bool transparent) {
  CheckRasterSize(width, height);
  // Neither side may grow and at least one must shrink: 800 x 600 shown from 4000 x 3000
  // qualifies, but from 700 x 3000 or from 800 x 600 itself it does not.
  const bool smaller = shown.width <= width && shown.height <= height &&
                       (shown.width < width || shown.height < height);
  if (!shown.known() || !shown.averaged || !smaller) return nullptr;
  Allocate(shown.width, shown.height);
  gdi::PixelView view;
  if (!gdi::AccessPixels(bitmap_, &view)) {
    Reset();
    Raise(err::kOutOfMemory);
  }
  rows_ = std::make_unique<AveragedRows>(width, height, order, transparent, view);
  return rows_.get();
}

gdi::HBITMAP SectionRaster::Release() {
  rows_.reset();
  raster_ = {};
  return std::exchange(bitmap_, 0);
}

ole::PicturePtr WrapOwnedHandle(const ole::PICTDESC& desc, bool (*destroy)(gdi::HANDLE)) {
  ole::IPicture* pic = nullptr;
  const rt::HRESULT hr = ole::OleCreatePictureIndirect(&desc, ole::IID_IPicture, 1, &pic);
  if (hr != rt::S_OK || pic == nullptr) {
    if (pic != nullptr) pic->Release();
    // The picture takes over the handle only on success, so a failed creation destroys it here,
    // before Raise leaves the function.
    if (desc.handle != 0) destroy(desc.handle);
    Raise(hr == rt::E_OUTOFMEMORY ? err::kOutOfMemory : err::kInvalidPicture);
  }
  return ole::PicturePtr(pic);
}

ole::PicturePtr BitmapPicture(SectionRaster&& section) {
  ole::PICTDESC desc;
  desc.cbSizeofstruct = 16;
  desc.picType = ole::PICTYPE_BITMAP;
  // Release empties the section, so its destructor will not delete the bitmap that the picture now
  // uses.
  desc.handle = section.Release();
  return WrapOwnedHandle(desc, [](gdi::HANDLE h) { return gdi::DeleteObject(h) != 0; });
}

}  // namespace lienzo::rt::picture
