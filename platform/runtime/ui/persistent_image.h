#pragma once
// A memory surface with a screen-format bitmap of a given size selected: the
// persistent image behind a picture box's hDC and the user control's own
// surface. The surface handle never changes; a new size gets a new bitmap with
// the old content copied top-left and the new area filled. A 0 by 0 image has
// no bitmap of its own (the surface keeps its stock bitmap).
#include <climits>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/gdi/owners.h"

namespace lienzo::rt {

// How far from a surface's top-left corner a painter can draw at all.
struct PaintReach {
  int32_t width = INT32_MAX;
  int32_t height = INT32_MAX;
};

class PersistentImage {
 public:
  // Error 7 "Out of memory" when the surface or bitmap cannot be made; its
  // description names `owner` (what the image is of: "Picture1", "the
  // control") and the size.
  PersistentImage(int32_t width, int32_t height, gdi::COLORREF fill, std::string owner);
  PersistentImage(const PersistentImage&) = delete;
  PersistentImage& operator=(const PersistentImage&) = delete;
  ~PersistentImage();

  gdi::HDC hdc() const { return dc_.get(); }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // Keeps the content top-left; the new area is filled with `fill` and then
  // gets whatever `background` draws (it is handed a surface of the new size,
  // and what it draws inside the kept area is covered by the old content).
  // `reach`: how far from the top-left corner `background` can draw at all;
  // it is not asked to draw when that lies inside the kept content, whose
  // pixels would cover all it drew. On failure (error 7) the image is
  // unchanged.
  using Painter = std::function<void(gdi::HDC)>;
  void Resize(int32_t width, int32_t height, gdi::COLORREF fill, const Painter& background = {},
              PaintReach reach = {});
  // Gives up the pixels: 0 by 0, the stock bitmap selected.
  void Release() noexcept;
  void Clear(gdi::COLORREF fill);

  // Writes the rectangle (sx, sy, w, h) of the image to `out`
  // (0x00RRGGBB, row stride `outStride` pixels); the rectangle must lie inside.
  void CopyTo(int32_t sx, int32_t sy, int32_t w, int32_t h, uint32_t* out, int32_t outStride) const;

 private:
  [[noreturn]] void OutOfMemory(const std::string& what) const;

  std::string owner_;
  gdi::UniqueDc dc_;
  gdi::UniqueBitmap bitmap_;  // ours, selected into dc_ (none for an empty image)
  gdi::HGDIOBJ stock_ = 0;    // what dc_ held when it was made
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// A screen-format bitmap (the screen surface's format), 0 on failure.
gdi::HBITMAP CreateScreenBitmap(int32_t width, int32_t height);

}  // namespace lienzo::rt
