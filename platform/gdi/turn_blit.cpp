// TurnBlt: a block turn between two screen-format surfaces, moving the pixels
// in tiles instead of one GetPixel and one SetPixelV call each.
#include "platform/gdi/call_hooks.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/turn_pixels.h"

namespace lienzo::gdi {

using detail::Layout;
using detail::Logged;
using detail::Lookup;
using detail::Surface;
using testing::Call;

BOOL TurnBlt(HDC dst, HDC src, int32_t width, int32_t height, const Orientation& turn,
             bool asPixelCalls) {
  if (detail::InjectFailure(Call::TurnBlt)) return Logged(Call::TurnBlt, dst, src, 0);
  const Surface* from = Lookup<Surface>(src);
  Surface* to = Lookup<Surface>(dst);
  const int32_t turnedWidth = turn.SwapsSides() ? height : width;
  const int32_t turnedHeight = turn.SwapsSides() ? width : height;
  // Anything the tiles cannot do exactly as the pixel calls would is left to
  // them: other formats convert, a pixel outside the source reads as
  // CLR_INVALID, one outside the destination is dropped, and one bitmap
  // turned across the diagonal onto itself would read what it has already
  // written (a mirror of one bitmap trades pixels in place instead).
  const bool inPlace = from != nullptr && from->bmp == (to != nullptr ? to->bmp : nullptr);
  const bool tiles = from != nullptr && to != nullptr && width >= 0 && height >= 0 &&
                     from->layout == Layout::Bgrx32 && to->layout == Layout::Bgrx32 &&
                     to->writable && (!inPlace || (!turn.SwapsSides() && !asPixelCalls)) &&
                     width <= from->width && height <= from->height && turnedWidth <= to->width &&
                     turnedHeight <= to->height;
  if (!tiles) return Logged(Call::TurnBlt, dst, src, 0);
  if (inPlace) {
    TurnPixelsInPlace(to->top, to->stride, width, height, turn);
  } else if (width > 0 && height > 0) {
    // GetPixel drops the unused byte and SetPixelV writes it as 0.
    TurnPixels(PixelBlock{from->top, from->stride, width, height}, 4, turn, to->top, to->stride,
               asPixelCalls ? FourthByte::kCleared : FourthByte::kKept);
  }
  return Logged(Call::TurnBlt, dst, src, 1);
}

}  // namespace lienzo::gdi
