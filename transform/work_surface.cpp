#include "transform/work_surface.h"

namespace lienzo {

bool WorkSurface::SelectBitmap(gdi::HBITMAP bitmap) noexcept {
  bitmap_.reset(bitmap);
  selection_ = gdi::SelectionScope(surface_.get(), bitmap);
  return static_cast<bool>(selection_);
}

void WorkSurface::Release() noexcept {
  if (selection_) {
    // The bitmap to delete is the one the restoring selection hands back.
    const gdi::HGDIOBJ restored = selection_.Restore();
    gdi::DeleteObject(restored);
    if (restored != 0) (void)bitmap_.release();
    // Should the restoring selection ever fail, the bitmap was still held by
    // the surface; deleting the surface lets go of it, so it goes after it
    // rather than leak.
    surface_.reset();
  }
  // Unselected (or still held above), the bitmap goes first, then the surface.
  bitmap_.reset();
  surface_.reset();
}

}  // namespace lienzo
