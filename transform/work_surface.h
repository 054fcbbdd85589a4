#pragma once
// The engine's private memory surface, the work bitmap selected into it and
// that selection, held by the drawing layer's owners. Whatever way TransImage
// leaves (result, failure event, an exception from a listener or from
// overflow-tested arithmetic), this releases them in the one order the
// drawing layer's rules ask for: put the previous object back, delete the
// bitmap that comes out, delete the surface.
//
// The owners alone, in declaration order, give that order only while the
// restoring selection succeeds. Which handle is deleted, and whether the work
// bitmap goes before or after the surface, depends on what that selection
// hands back, so the release is written out here once, for every way out.
#include "platform/gdi/owners.h"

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

  // Takes ownership of the work bitmap (non-zero) and selects it into the
  // surface; false when the selection fails (the bitmap stays owned here).
  bool SelectBitmap(gdi::HBITMAP bitmap) noexcept;

  gdi::HDC surface() const noexcept { return surface_.get(); }

  // Releases everything now; later calls (and the destructor) do nothing.
  void Release() noexcept;

 private:
  gdi::UniqueDc surface_;
  gdi::UniqueBitmap bitmap_;
  gdi::SelectionScope selection_;
};

}  // namespace lienzo
