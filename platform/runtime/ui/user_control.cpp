/*
 * Keeps a control's pixel extent and its own surface in step, flattens that surface and the child
 * boxes into one snapshot, and routes mouse releases to the boxes. Size asks the site first and
 * SetExtentPx does not; both end in ApplyExtent, which resizes the surface, stores the extent and
 * then runs the resize notification. The child list is shared state: its order is the painting
 * order in Compose, and DispatchMouseUp walks it backwards so that the box drawn last is hit
 * first.
 */
#include "platform/runtime/ui/user_control.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "platform/core/error.h"
#include "platform/core/format.h"
#include "platform/runtime/ui/persistent_image.h"
#include "platform/runtime/ui/picture_box.h"
#include "platform/runtime/ui/system_colors.h"

namespace lienzo::rt {

namespace {

// NaN needs its own test because it compares false with 0. With 15 twips to a pixel, 4815 twips
// give 321, and 37.5 twips give 2.5, which rounds to 2.
int32_t TwipsToPixels(double twips) {
  if (std::isnan(twips) || twips < 0) Raise(err::kInvalidPropertyValue);
  return CLng(twips / UserControl::kTwipsPerPixel);
}

// Swaps the red and blue bytes: a COLORREF holds red lowest, snapshot pixels hold it third, so
// 0x000000FF becomes 0x00FF0000.
uint32_t ToRgb(gdi::COLORREF c) {
  return (static_cast<uint32_t>(gdi::GetRValue(c)) << 16) |
         (static_cast<uint32_t>(gdi::GetGValue(c)) << 8) | gdi::GetBValue(c);
}

}  // namespace

UserControl::UserControl(int32_t designWidthTwips, int32_t designHeightTwips)
    : widthPx_(TwipsToPixels(designWidthTwips)), heightPx_(TwipsToPixels(designHeightTwips)) {
  // Made empty first, so that when the Resize below fails surface_ still points to an image, which
  // the other methods use without a null check.
  surface_ =
      std::make_unique<PersistentImage>(0, 0, TranslateColor(kSysColorButtonFace), "the control");
  try {
    surface_->Resize(widthPx_, heightPx_, TranslateColor(kSysColorButtonFace));
  } catch (const Error&) {
    // The background is drawn by Compose when there are no pixels to hold it.
  }
}

UserControl::~UserControl() {
  // Boxes may outlive the control; without this their destructors would call RemoveChild on a
  // destroyed parent.
  for (PictureBox* box : children_) box->Detach();
}

float UserControl::Width() const {
  return static_cast<float>(widthPx_) * kTwipsPerPixel;
}
float UserControl::Height() const {
  return static_cast<float>(heightPx_) * kTwipsPerPixel;
}
float UserControl::ScaleWidth() const {
  return static_cast<float>(widthPx_);
}
float UserControl::ScaleHeight() const {
  return static_cast<float>(heightPx_);
}

void UserControl::Size(float widthTwips, float heightTwips) {
  const int32_t w = TwipsToPixels(widthTwips);
  const int32_t h = TwipsToPixels(heightTwips);
  if (site_ && !site_->RequestExtent(w, h)) return;
  ApplyExtent(w, h);
}

void UserControl::SetExtentPx(int32_t widthPx, int32_t heightPx) {
  if (widthPx < 0 || heightPx < 0) Raise(err::kInvalidPropertyValue);
  ApplyExtent(widthPx, heightPx);
}

void UserControl::ApplyExtent(int32_t widthPx, int32_t heightPx) {
  try {
    surface_->Resize(widthPx, heightPx, TranslateColor(kSysColorButtonFace));
  } catch (const Error&) {
    // Too large to hold: the extent still changes (the container decided it),
    // and Compose paints the background without the surface's pixels.
    surface_->Release();
  }
  // Stored before the notification, so an override reads the new size; if it throws, the new
  // extent stays.
  widthPx_ = widthPx;
  heightPx_ = heightPx;
  UserControl_Resize();
}

gdi::HDC UserControl::hDC() const {
  return surface_->hdc();
}

void UserControl::AddChild(PictureBox* box) {
  if (box && std::find(children_.begin(), children_.end(), box) == children_.end()) {
    children_.push_back(box);
  }
}

void UserControl::RemoveChild(PictureBox* box) {
  children_.erase(std::remove(children_.begin(), children_.end(), box), children_.end());
}

Snapshot UserControl::Compose() const {
  Snapshot snap;
  snap.width = widthPx_;
  snap.height = heightPx_;
  // A surface that could not be made at this size (ApplyExtent released it)
  // means the composed pixels would not fit either: refused, rather than
  // allocated until memory runs out.
  const bool empty = widthPx_ == 0 || heightPx_ == 0;
  if (!empty && (surface_->width() != widthPx_ || surface_->height() != heightPx_)) {
    Raise(err::kOutOfMemory, DescribeError(err::kOutOfMemory) + ": the control is " +
                                 std::to_string(widthPx_) + " x " + std::to_string(heightPx_) +
                                 " pixels, more than can be drawn");
  }
  try {
    // Widened before multiplying: 50000 x 50000 does not fit in 32 bits.
    snap.pixels.assign(static_cast<size_t>(widthPx_) * static_cast<size_t>(heightPx_),
                       ToRgb(TranslateColor(kSysColorButtonFace)));
  } catch (const std::bad_alloc&) {
    Raise(err::kOutOfMemory);
  }
  if (snap.pixels.empty()) return snap;

  const int32_t ow = std::min(surface_->width(), widthPx_);
  const int32_t oh = std::min(surface_->height(), heightPx_);
  surface_->CopyTo(0, 0, ow, oh, snap.pixels.data(), widthPx_);

  for (const PictureBox* box : children_) {
    const PersistentImage* image = box->image_.get();
    // The box's rectangle, clipped to the control; the image covers the box.
    const int64_t x0 = std::max<int64_t>(box->LeftPx(), 0);
    const int64_t y0 = std::max<int64_t>(box->TopPx(), 0);
    // Summed in 64 bits, as left plus width can pass the 32-bit limit. A 50 wide box at -10 in a
    // 30 wide control gives x0 = 0 and x1 = 30, copied from image column 10.
    const int64_t x1 = std::min<int64_t>(int64_t{box->LeftPx()} + image->width(), widthPx_);
    const int64_t y1 = std::min<int64_t>(int64_t{box->TopPx()} + image->height(), heightPx_);
    if (x1 <= x0 || y1 <= y0) continue;
    uint32_t* dst = snap.pixels.data() + y0 * widthPx_ + x0;
    image->CopyTo(static_cast<int32_t>(x0 - box->LeftPx()), static_cast<int32_t>(y0 - box->TopPx()),
                  static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0), dst, widthPx_);
  }
  return snap;
}

PictureBox* UserControl::DispatchMouseUp(int16_t button, int16_t shift, float xPx, float yPx) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    PictureBox* box = *it;
    const float bx = xPx - box->Left();
    const float by = yPx - box->Top();
    // The right and bottom edges are outside: a box at 5 with width 10 takes x from 5 up to but
    // not including 15.
    if (bx < 0 || by < 0 || bx >= box->Width() || by >= box->Height()) continue;
    if (box->MouseUp) {
      // A copy: the handler may replace itself.
      auto handler = box->MouseUp;
      handler(button, shift, bx, by);
    }
    // A box without a handler still takes the release from those beneath it. Returning here also
    // leaves the iterator unused after a handler that may have changed the child list.
    return box;
  }
  return nullptr;
}

}  // namespace lienzo::rt
