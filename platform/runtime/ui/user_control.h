#pragma once
// The base of a user control: its extent (twips outside, pixels inside), the
// container's site, its own surface and its child picture boxes.
#include <cstdint>
#include <memory>
#include <vector>

#include "lienzo/site.h"
#include "platform/gdi/gdi.h"
#include "platform/runtime/automation/ole_control.h"

namespace lienzo::rt {

class PictureBox;
class PersistentImage;

class UserControl {
 public:
  static constexpr int32_t kTwipsPerPixel = 15;

  // The design size in twips, rounded to whole pixels (a half to even).
  UserControl(int32_t designWidthTwips, int32_t designHeightTwips);
  UserControl(const UserControl&) = delete;
  UserControl& operator=(const UserControl&) = delete;
  virtual ~UserControl();

  void SetSite(Site* site) { site_ = site; }
  Site* site() const { return site_; }

  // Outer size in twips (pixels times 15): the control has no border.
  float Width() const;
  float Height() const;
  // Inner size in pixels.
  float ScaleWidth() const;
  float ScaleHeight() const;
  int32_t WidthPx() const { return widthPx_; }
  int32_t HeightPx() const { return heightPx_; }

  // The control asks for a new size in twips, rounded to whole pixels (a half
  // to even). The site decides (RequestExtent); with no site the request is
  // granted. When granted the extent changes and UserControl_Resize runs before
  // Size returns; when refused nothing changes. Negative or NaN sizes raise
  // error 380, sizes beyond 32-bit pixels error 6. A site grants by returning
  // true; it must not also call SetExtentPx for the same request.
  void Size(float widthTwips, float heightTwips);

  // Container side: the control's inner area is now w by h pixels (negative
  // raises error 380). UserControl_Resize runs every time, also when the size
  // is the same, because the container's first sizing must reach it.
  void SetExtentPx(int32_t widthPx, int32_t heightPx);

  // The control's own surface: button-face grey, of the control's size.
  gdi::HDC hDC() const;

  // The own surface with every child picture box's persistent image on it,
  // clipped to the box's rectangle at its place (later children on top).
  // Error 7 when the control is larger than its surface could be made (or
  // the pixels cannot be allocated), never an allocation failure.
  Snapshot Compose() const;

  // Children register themselves (PictureBox does this); not owned.
  void AddChild(PictureBox* box);
  void RemoveChild(PictureBox* box);
  const std::vector<PictureBox*>& children() const { return children_; }

  // Routes a mouse button release at (x, y) control pixels to the topmost
  // child box under it (coordinates relative to the box) and returns that box;
  // nullptr when the point is over no box.
  PictureBox* DispatchMouseUp(int16_t button, int16_t shift, float xPx, float yPx);

 protected:
  // The Resize notification; failures go to the caller of Size/SetExtentPx.
  virtual void UserControl_Resize() {}

 private:
  void ApplyExtent(int32_t widthPx, int32_t heightPx);

  Site* site_ = nullptr;
  int32_t widthPx_ = 0;
  int32_t heightPx_ = 0;
  std::unique_ptr<PersistentImage> surface_;
  std::vector<PictureBox*> children_;
};

}  // namespace lienzo::rt
