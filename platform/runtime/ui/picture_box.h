#pragma once
// A picture box child of a user control: borderless, pixel scale, with a
// persistent image (its hDC) and an optional picture object.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/ole/picture.h"

namespace lienzo::rt {

class UserControl;
class PersistentImage;

class PictureBox {
 public:
  // Placement in the parent's pixels, rounded to whole pixels (a half to
  // even). Registers with `parent` (which may be null for a detached box).
  // BackColor starts as button face (0x8000000F), ForeColor as button text
  // (0x80000012), the usual defaults of a picture box.
  PictureBox(UserControl* parent, std::string name, float leftPx, float topPx, float widthPx,
             float heightPx);
  PictureBox(const PictureBox&) = delete;
  PictureBox& operator=(const PictureBox&) = delete;
  ~PictureBox();

  const std::string& name() const { return name_; }
  UserControl* parent() const { return parent_; }

  // In the parent's scale (pixels); the box has no border, so its outer and
  // inner sizes agree.
  float Left() const { return static_cast<float>(left_); }
  float Top() const { return static_cast<float>(top_); }
  float Width() const { return static_cast<float>(width_); }
  float Height() const { return static_cast<float>(height_); }
  float ScaleWidth() const { return static_cast<float>(width_); }
  float ScaleHeight() const { return static_cast<float>(height_); }
  int32_t LeftPx() const { return left_; }
  int32_t TopPx() const { return top_; }
  int32_t WidthPx() const { return width_; }
  int32_t HeightPx() const { return height_; }

  // Pixels, rounded a half to even. A new size keeps the persistent image's
  // content top-left; the area it adds shows the background (BackColor, and
  // the part of Picture that falls there, as Cls would leave it); hDC stays
  // the same surface. Negative or NaN sizes raise error 380, positions or
  // sizes beyond 32 bits error 6, a bitmap that cannot be made error 7; on
  // failure nothing changes.
  void Move(float left, float top, float width, float height);

  // The persistent image's surface: the same handle for the box's whole life.
  // What is drawn on it stays and shows on the next refresh.
  gdi::HDC hDC() const;

  gdi::COLORREF BackColor() const;
  gdi::COLORREF ForeColor() const;
  uint32_t BackColorValue() const { return backColor_; }  // as set (may be a system colour)
  uint32_t ForeColorValue() const { return foreColor_; }
  // A COLORREF or a system colour 0x800000nn; anything else raises error 380.
  // The new BackColor fills what is cleared or added from then on.
  void SetBackColor(uint32_t oleColor);
  void SetForeColor(uint32_t oleColor);

  // Keeps `pic`, clears the image to BackColor and draws the picture at (0, 0)
  // at its natural size (clipped to the box): the picture is the box's
  // background from then on. An empty reference, or a picture with nothing to
  // draw (type none), leaves the image cleared. A picture that should draw and
  // fails raises error 481 (the reference is still kept).
  void SetPicture(ole::PicturePtr pic);
  const ole::PicturePtr& Picture() const { return picture_; }

  // Clears what was drawn: the persistent image shows BackColor and Picture.
  void Cls();

  // Asks the container to show the control again (site->Repaint()).
  void Refresh();

  // For the length of one drawing that replaces the whole image at once and
  // reads none of it (a transform's result copied onto the box it resized):
  // what a resize meanwhile would write waits, and goes unwritten when that
  // copy replaces all of it (PersistentImage::BeginReplacement).
  class Replacement {
   public:
    explicit Replacement(PictureBox& box);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

   private:
    PersistentImage* image_;
  };

  // The box's own mouse notification: button, shift state, x, y in box pixels.
  std::function<void(int16_t button, int16_t shift, float x, float y)> MouseUp;

 private:
  friend class UserControl;
  void Detach() { parent_ = nullptr; }
  bool DrawPicture(gdi::HDC dc) const;  // true when there is nothing to draw

  UserControl* parent_;
  std::string name_;
  int32_t left_ = 0;
  int32_t top_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t backColor_;
  uint32_t foreColor_;
  std::unique_ptr<PersistentImage> image_;
  ole::PicturePtr picture_;
};

}  // namespace lienzo::rt
