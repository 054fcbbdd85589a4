#include "platform/runtime/ui/persistent_image.h"

#include <utility>

#include "platform/core/error.h"
#include "platform/gdi/gdi_access.h"

namespace lienzo::rt {

gdi::HBITMAP CreateScreenBitmap(int32_t width, int32_t height) {
  // A fresh memory surface holds a monochrome stock bitmap, and a compatible
  // bitmap follows what its surface holds, so the format comes from the screen.
  const gdi::HWND desktop = gdi::GetDesktopWindow();
  const gdi::HDC screen = gdi::GetDC(desktop);
  if (!screen) return 0;
  const gdi::HBITMAP bmp = gdi::CreateCompatibleBitmap(screen, width, height);
  gdi::ReleaseDC(desktop, screen);
  return bmp;
}

PersistentImage::PersistentImage(int32_t width, int32_t height, gdi::COLORREF fill,
                                 std::string owner)
    : owner_(std::move(owner)), dc_(gdi::CreateCompatibleDC(0)) {
  if (!dc_) OutOfMemory("cannot make the drawing surface of " + owner_);
  stock_ = gdi::GetSelectedBitmap(dc_.get());
  Resize(width, height, fill, {});
}

void PersistentImage::OutOfMemory(const std::string& what) const {
  Raise(err::kOutOfMemory, DescribeError(err::kOutOfMemory) + ": " + what);
}

PersistentImage::~PersistentImage() {
  Release();
}

void PersistentImage::Release() noexcept {
  if (bitmap_) {
    // The surface gets its stock bitmap back before ours goes.
    gdi::SelectObject(dc_.get(), stock_);
    bitmap_.reset();
  }
  width_ = 0;
  height_ = 0;
}

void PersistentImage::Resize(int32_t width, int32_t height, gdi::COLORREF fill,
                             const Painter& background, PaintReach reach) {
  if (width < 0 || height < 0) Raise(err::kInvalidPropertyValue);
  if (width == width_ && height == height_ && (bitmap_ || width == 0 || height == 0)) return;
  if (width == 0 || height == 0) {
    Release();
    width_ = width;
    height_ = height;
    return;
  }

  gdi::UniqueBitmap next(CreateScreenBitmap(width, height));
  if (!next) {
    OutOfMemory("cannot make a " + std::to_string(width) + " x " + std::to_string(height) +
                " image for " + owner_);
  }
  // Only what lies outside the kept top-left corner is new: a strip to its
  // right and one below it. Filling and painting inside the corner would be
  // covered by the old content at once; on a quarter turn of a large picture
  // that was most of the cost of the listener's resize.
  const int32_t cw = bitmap_ ? (width < width_ ? width : width_) : 0;
  const int32_t ch = bitmap_ ? (height < height_ ? height : height_) : 0;
  const gdi::RECT right{cw, 0, width, height};
  const gdi::RECT below{0, ch, cw, height};
  const bool rightNew = cw < width;
  const bool belowNew = ch < height && cw > 0;
  const bool paints = background && ((rightNew && reach.width > cw && reach.height > 0) ||
                                     (belowNew && reach.height > ch && reach.width > 0));
  // Fill the new bitmap and copy the old content onto it through a scratch
  // surface, so that this image's surface only ever sees one SelectObject.
  bool ok = false;
  {
    const gdi::UniqueDc scratch(gdi::CreateCompatibleDC(0));
    if (!scratch) OutOfMemory("cannot make a drawing surface to resize " + owner_ + " with");
    const gdi::SelectionScope lent(scratch.get(), next.get());
    ok = static_cast<bool>(lent);
    if (ok && rightNew) ok = gdi::FillRectColor(scratch.get(), &right, fill) != 0;
    if (ok && belowNew) ok = gdi::FillRectColor(scratch.get(), &below, fill) != 0;
    if (ok && paints) background(scratch.get());
    if (ok && cw > 0 && ch > 0) {
      ok = gdi::BitBlt(scratch.get(), 0, 0, cw, ch, dc_.get(), 0, 0, gdi::SRCCOPY) != 0;
    }
  }
  if (!ok || !gdi::SelectObject(dc_.get(), next.get())) {
    OutOfMemory("cannot prepare the resized image of " + owner_);
  }
  bitmap_ = std::move(next);  // the old bitmap, no longer selected, goes
  width_ = width;
  height_ = height;
}

void PersistentImage::Clear(gdi::COLORREF fill) {
  if (!bitmap_) return;
  const gdi::RECT all{0, 0, width_, height_};
  gdi::FillRectColor(dc_.get(), &all, fill);
}

void PersistentImage::CopyTo(int32_t sx, int32_t sy, int32_t w, int32_t h, uint32_t* out,
                             int32_t outStride) const {
  if (w <= 0 || h <= 0 || !bitmap_) return;
  // Whatever is selected now is what the surface shows (normally our bitmap).
  const gdi::HBITMAP shown = gdi::GetSelectedBitmap(dc_.get());
  gdi::PixelView view;
  if (shown && gdi::AccessPixels(shown, &view) && view.bitsPixel == 32 && sx + w <= view.width &&
      sy + h <= view.height) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = view.top + static_cast<ptrdiff_t>(sy + y) * view.stride + sx * 4;
      uint32_t* dst = out + static_cast<ptrdiff_t>(y) * outStride;
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* px = row + x * 4;  // B, G, R, X
        dst[x] = (static_cast<uint32_t>(px[2]) << 16) | (static_cast<uint32_t>(px[1]) << 8) | px[0];
      }
    }
    return;
  }
  // Another format selected by someone: the slow, general way.
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* dst = out + static_cast<ptrdiff_t>(y) * outStride;
    for (int32_t x = 0; x < w; ++x) {
      const gdi::COLORREF c = gdi::GetPixel(dc_.get(), sx + x, sy + y);
      if (c == gdi::CLR_INVALID) continue;
      dst[x] = (static_cast<uint32_t>(gdi::GetRValue(c)) << 16) |
               (static_cast<uint32_t>(gdi::GetGValue(c)) << 8) | gdi::GetBValue(c);
    }
  }
}

}  // namespace lienzo::rt
