#include "platform/runtime/ui/picture_box.h"

#include <cmath>
#include <utility>

#include "platform/core/error.h"
#include "platform/core/format.h"
#include "platform/runtime/ui/persistent_image.h"
#include "platform/runtime/ui/system_colors.h"
#include "platform/runtime/ui/user_control.h"

namespace lienzo::rt {

namespace {

// Halves go to the even side: 2.5 gives 2 and 3.5 gives 4. The sign is tested before rounding, so
// a width of -0.3 raises instead of becoming 0.
int32_t ToPixels(float v, bool isSize) {
  if (std::isnan(v) || (isSize && v < 0)) Raise(err::kInvalidPropertyValue);
  return CLng(v);
}

}  // namespace

PictureBox::PictureBox(UserControl* parent, std::string name, float leftPx, float topPx,
                       float widthPx, float heightPx)
    : parent_(parent),
      name_(std::move(name)),
      left_(ToPixels(leftPx, false)),
      top_(ToPixels(topPx, false)),
      width_(ToPixels(widthPx, true)),
      height_(ToPixels(heightPx, true)),
      backColor_(kSysColorButtonFace),
      foreColor_(kSysColorButtonText) {
  image_ = std::make_unique<PersistentImage>(width_, height_, BackColor(), name_);
  if (parent_) parent_->AddChild(this);
}

PictureBox::~PictureBox() {
  if (parent_) parent_->RemoveChild(this);
  // The picture's reference goes with picture_; the image restores its
  // surface's stock bitmap before deleting its own.
}

void PictureBox::Move(float left, float top, float width, float height) {
  const int32_t l = ToPixels(left, false);
  const int32_t t = ToPixels(top, false);
  const int32_t w = ToPixels(width, true);
  const int32_t h = ToPixels(height, true);
  // First: on failure nothing has changed. What the box grows by shows its
  // background, the picture included, as after Cls.
  // A bitmap draws at its own size and no further; other pictures (metafiles
  // play their records) are asked to draw wherever the box grows.
  PaintReach reach;
  if (!picture_ || picture_->Type() == ole::PICTYPE_NONE) {
    reach = {0, 0};
  } else if (picture_->Type() == ole::PICTYPE_BITMAP) {
    reach = {picture_->WidthPx(), picture_->HeightPx()};
  }
  image_->Resize(
      w, h, BackColor(), [this](gdi::HDC dc) { DrawPicture(dc); }, reach);
  left_ = l;
  top_ = t;
  width_ = w;
  height_ = h;
}

gdi::HDC PictureBox::hDC() const {
  return image_->hdc();
}

gdi::COLORREF PictureBox::BackColor() const {
  return TranslateColor(backColor_);
}
gdi::COLORREF PictureBox::ForeColor() const {
  return TranslateColor(foreColor_);
}

void PictureBox::SetBackColor(uint32_t oleColor) {
  if (!IsValidOleColor(oleColor)) Raise(err::kInvalidPropertyValue);
  backColor_ = oleColor;
}

void PictureBox::SetForeColor(uint32_t oleColor) {
  if (!IsValidOleColor(oleColor)) Raise(err::kInvalidPropertyValue);
  foreColor_ = oleColor;
}

bool PictureBox::DrawPicture(gdi::HDC dc) const {
  if (!picture_ || picture_->Type() == ole::PICTYPE_NONE) return true;
  return picture_->Render(dc, 0, 0, picture_->WidthPx(), picture_->HeightPx());
}

void PictureBox::Cls() {
  image_->Clear(BackColor());
  if (width_ > 0 && height_ > 0) DrawPicture(image_->hdc());
}

void PictureBox::SetPicture(ole::PicturePtr pic) {
  picture_ = std::move(pic);
  image_->Clear(BackColor());
  // The picture is kept all the same: a later Move to a real size draws it through the background
  // painter.
  if (width_ == 0 || height_ == 0) return;  // nothing of it can show yet
  if (!DrawPicture(image_->hdc())) {
    Raise(err::kInvalidPicture, "The picture could not be drawn into " + name_);
  }
}

PictureBox::Replacement::Replacement(PictureBox& box) : image_(box.image_.get()) {
  image_->BeginReplacement();
}

PictureBox::Replacement::~Replacement() {
  image_->EndReplacement();
}

void PictureBox::Refresh() {
  if (parent_ && parent_->site()) parent_->site()->Repaint();
}

}  // namespace lienzo::rt
