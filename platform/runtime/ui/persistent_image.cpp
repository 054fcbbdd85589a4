#include "platform/runtime/ui/persistent_image.h"

#include <cstring>
#include <utility>

#include "platform/core/error.h"
#include "platform/gdi/gdi_access.h"

namespace lienzo::rt {

namespace {

gdi::HBITMAP ScreenBitmap(int32_t width, int32_t height, bool cleared) {
  // A fresh memory surface holds a monochrome stock bitmap, and a compatible
  // bitmap follows what its surface holds, so the format comes from the screen.
  const gdi::HWND desktop = gdi::GetDesktopWindow();
  const gdi::HDC screen = gdi::GetDC(desktop);
  if (!screen) return 0;
  const gdi::HBITMAP bmp = cleared ? gdi::CreateCompatibleBitmap(screen, width, height)
                                   : gdi::CreateCompatibleBitmapToFill(screen, width, height);
  gdi::ReleaseDC(desktop, screen);
  return bmp;
}

}  // namespace

gdi::HBITMAP CreateScreenBitmap(int32_t width, int32_t height) {
  return ScreenBitmap(width, height, true);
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

gdi::HDC PersistentImage::hdc() const {
  if (replacing_ == 0) Settle();
  uniform_.reset();  // whoever holds the surface may draw anything on it
  return dc_.get();
}

void PersistentImage::Release() noexcept {
  pending_.reset();
  uniform_.reset();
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

  // Not cleared: what the resize writes covers every pixel before anyone
  // sees one, and clearing a picture-sized block on each resize (a quarter
  // turn resizes twice) cost as much as writing it once more.
  gdi::UniqueBitmap next(ScreenBitmap(width, height, false));
  if (!next) {
    OutOfMemory("cannot make a " + std::to_string(width) + " x " + std::to_string(height) +
                " image for " + owner_);
  }
  // Only what lies outside the kept top-left corner is new: a strip to its
  // right and one below it. Filling and painting inside the corner would be
  // covered by the old content at once; on a quarter turn of a large picture
  // that was most of the cost of the listener's resize.
  int32_t cw = bitmap_ ? (width < width_ ? width : width_) : 0;
  int32_t ch = bitmap_ ? (height < height_ ? height : height_) : 0;
  const bool rightNew = cw < width;
  const bool belowNew = ch < height && cw > 0;
  const bool paints = background && ((rightNew && reach.width > cw && reach.height > 0) ||
                                     (belowNew && reach.height > ch && reach.width > 0));
  // A corner all of the fill's colour is no different from the fill.
  const bool keptIsFill = uniform_ && *uniform_ == fill && !paints;
  if (keptIsFill) cw = ch = 0;
  // The kept corner is copied from pixels, so what waits in them is written
  // first.
  if (cw > 0 && ch > 0) Settle();

  // The image's surface sees one SelectObject: the new bitmap in, ours out.
  if (!gdi::SelectObject(dc_.get(), next.get())) {
    OutOfMemory("cannot prepare the resized image of " + owner_);
  }
  auto pending = std::make_unique<Pending>();
  if (cw > 0 && ch > 0) pending->old = std::move(bitmap_);
  bitmap_ = std::move(next);  // the old bitmap goes now unless its corner is kept
  pending->keptWidth = cw;
  pending->keptHeight = ch;
  pending->fill = fill;
  if (paints) pending->background = background;
  gdi::PixelView view;
  if (gdi::AccessPixels(bitmap_.get(), &view)) pending->memory = view.top;
  pending_ = std::move(pending);
  width_ = width;
  height_ = height;
  uniform_ = (cw == 0 || ch == 0) && !paints ? std::optional<gdi::COLORREF>(fill) : std::nullopt;
  // Pixels that are all the fill wait until someone looks; others are
  // written now, unless a replacement is under way.
  if (!uniform_ && replacing_ == 0) Settle();
}

void PersistentImage::Settle() const noexcept {
  if (!pending_) return;
  // Taken first: the painter may ask for the surface again.
  const std::unique_ptr<Pending> p = std::move(pending_);
  const gdi::HDC dc = dc_.get();
  const int32_t cw = p->keptWidth;
  const int32_t ch = p->keptHeight;
  try {
    if (cw < width_) {
      const gdi::RECT right{cw, 0, width_, height_};
      gdi::FillRectColor(dc, &right, p->fill);
    }
    if (ch < height_ && cw > 0) {
      const gdi::RECT below{0, ch, cw, height_};
      gdi::FillRectColor(dc, &below, p->fill);
    }
    // What the background cannot draw stays filled, as a picture that fails
    // to draw leaves it.
    if (p->background) p->background(dc);
  } catch (...) {
    // No memory for a fill's row: the kept corner is still copied below.
  }
  gdi::PixelView from, to;
  if (p->old && cw > 0 && ch > 0 && gdi::AccessPixels(p->old.get(), &from) &&
      gdi::AccessPixels(bitmap_.get(), &to) && from.bitsPixel == 32 && to.bitsPixel == 32) {
    // Both are screen-format bitmaps: a block copy of the corner is a copy of
    // its rows' bytes.
    for (int32_t y = 0; y < ch; ++y) {
      std::memcpy(to.top + ptrdiff_t{y} * to.stride, from.top + ptrdiff_t{y} * from.stride,
                  static_cast<size_t>(cw) * 4);
    }
  }
}

void PersistentImage::BeginReplacement() {
  // The caller's copy may read the image first (it is often its own source).
  if (replacing_ == 0) Settle();
  ++replacing_;
}

void PersistentImage::EndReplacement() noexcept {
  if (replacing_ > 0) --replacing_;
  if (replacing_ > 0 || !pending_) return;
  // A block copy that replaced all of the bitmap took the copied bitmap's
  // memory: then nothing that waited can show.
  gdi::PixelView view;
  const bool replaced = pending_->memory != nullptr && bitmap_ &&
                        gdi::AccessPixels(bitmap_.get(), &view) && view.top != pending_->memory;
  if (replaced) {
    pending_.reset();
    uniform_.reset();
  } else {
    Settle();
  }
}

void PersistentImage::Clear(gdi::COLORREF fill) {
  if (!bitmap_) return;
  pending_.reset();  // all of it is written here
  const gdi::RECT all{0, 0, width_, height_};
  gdi::FillRectColor(dc_.get(), &all, fill);
  uniform_ = fill;
}

void PersistentImage::CopyTo(int32_t sx, int32_t sy, int32_t w, int32_t h, uint32_t* out,
                             int32_t outStride) const {
  if (w <= 0 || h <= 0 || !bitmap_) return;
  Settle();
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
