#pragma once
// A memory surface with a screen-format bitmap of a given size selected: the
// persistent image behind a picture box's hDC and the user control's own
// surface. The surface handle never changes; a new size gets a new bitmap with
// the old content copied top-left and the new area filled. A 0 by 0 image has
// no bitmap of its own (the surface keeps its stock bitmap).
//
// Pixels nobody can see yet are not written yet. An image all of one colour
// that nobody has been handed the surface of (the control's own, under its
// picture box) keeps only that colour through its resizes, and writes it
// when the surface is asked for or the pixels are read. And while a caller
// replaces a whole image at once (a quarter turn's result, copied onto the
// box it has just resized), what the resize would have written waits, and
// is dropped when the copy replaces all of it.
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

  // The surface, its pixels written (outside a replacement).
  gdi::HDC hdc() const;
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

  // Between these two, the caller draws onto the image nothing but one block
  // copy of all of it (which takes the copied bitmap's memory) or nothing, and
  // reads none of it: a resize meanwhile leaves its pixels to write, hdc()
  // hands the surface over as it is, and the end writes them unless such a
  // copy replaced them. Pairs nest; the first writes what was still waiting.
  void BeginReplacement();
  void EndReplacement() noexcept;

  // Writes the rectangle (sx, sy, w, h) of the image to `out`
  // (0x00RRGGBB, row stride `outStride` pixels); the rectangle must lie inside.
  void CopyTo(int32_t sx, int32_t sy, int32_t w, int32_t h, uint32_t* out, int32_t outStride) const;

 private:
  [[noreturn]] void OutOfMemory(const std::string& what) const;

  // What a resize has still to write into the bitmap, in this order: `fill`
  // right of and below the kept corner (all of it when nothing is kept), what
  // `background` draws, then the kept corner from `old`.
  struct Pending {
    gdi::UniqueBitmap old;  // none when nothing is kept
    int32_t keptWidth = 0;
    int32_t keptHeight = 0;
    gdi::COLORREF fill = 0;
    Painter background;               // empty when it would not draw
    const uint8_t* memory = nullptr;  // the bitmap's pixels when it was made
  };
  // Writes what is waiting (nothing when nothing is).
  void Settle() const noexcept;

  std::string owner_;
  gdi::UniqueDc dc_;
  gdi::UniqueBitmap bitmap_;  // ours, selected into dc_ (none for an empty image)
  gdi::HGDIOBJ stock_ = 0;    // what dc_ held when it was made
  int32_t width_ = 0;
  int32_t height_ = 0;
  mutable std::unique_ptr<Pending> pending_;
  // Every pixel is (or, waiting, will be) this colour: known from the fills
  // alone, until someone is handed the surface and may draw on it.
  mutable std::optional<gdi::COLORREF> uniform_;
  int32_t replacing_ = 0;
};

// A screen-format bitmap (the screen surface's format), 0 on failure.
gdi::HBITMAP CreateScreenBitmap(int32_t width, int32_t height);

}  // namespace lienzo::rt
