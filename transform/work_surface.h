#pragma once
// The engine's private memory surface, the work bitmap selected into it and
// the object that bitmap replaced. Whatever way TransImage leaves (result,
// failure event, an exception from a listener or from overflow-tested
// arithmetic), this releases them in the one order the drawing layer's rules
// ask for: put the previous object back, delete the bitmap that comes out,
// delete the surface.
#include "platform/gdi/gdi.h"

namespace lienzo {

class WorkSurface {
 public:
  // Takes ownership of a memory surface made by CreateCompatibleDC (non-zero).
  explicit WorkSurface(gdi::HDC surface) noexcept : surface_(surface) {}
  ~WorkSurface() { Release(); }

  WorkSurface(const WorkSurface&) = delete;
  WorkSurface& operator=(const WorkSurface&) = delete;
  WorkSurface(WorkSurface&&) = delete;
  WorkSurface& operator=(WorkSurface&&) = delete;

  // Takes ownership of the work bitmap (non-zero), not yet selected.
  void AdoptBitmap(gdi::HBITMAP bitmap) noexcept { bitmap_ = bitmap; }
  // Records that the bitmap is selected and what it replaced.
  void MarkSelected(gdi::HGDIOBJ previous) noexcept { previous_ = previous; }

  gdi::HDC surface() const noexcept { return surface_; }

  // Releases everything now; later calls (and the destructor) do nothing.
  void Release() noexcept;

 private:
  gdi::HDC surface_ = 0;
  gdi::HBITMAP bitmap_ = 0;
  gdi::HGDIOBJ previous_ = 0;
};

}  // namespace lienzo
