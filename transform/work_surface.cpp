#include "transform/work_surface.h"

namespace lienzo {

void WorkSurface::Release() noexcept {
  if (surface_ == 0) return;
  if (previous_ != 0) {
    // The bitmap to delete is the one the restoring selection hands back.
    const gdi::HGDIOBJ restored = gdi::SelectObject(surface_, previous_);
    gdi::DeleteObject(restored);
    gdi::DeleteDC(surface_);
    // Should the restoring selection ever fail, the bitmap was still held by
    // the surface; deleting the surface let go of it, so delete it now rather
    // than leak it.
    if (restored == 0) gdi::DeleteObject(bitmap_);
  } else {
    if (bitmap_ != 0) gdi::DeleteObject(bitmap_);
    gdi::DeleteDC(surface_);
  }
  surface_ = 0;
  bitmap_ = 0;
  previous_ = 0;
}

}  // namespace lienzo
