#pragma once
// modCopyBitmap: a new bitmap made from a source bitmap at a chosen size,
// colour depth and kind, filled by one plain or scaled copy of the whole
// source. The source is left as it was; the caller owns the result.
//
// copyKind: 0 the source's own kind (a section when the source is one), 1 a
// screen-format bitmap (monochrome for a monochrome source), 2 a
// device-independent section; other values act as 1, but only exactly 1
// selects a palette into the copy and lets option 2 hand the palette back.
// newWidth/newHeight: their absolute value, 0 for the source's. newDepth: 0
// (the source's), 1, 4, 8, 16, 24 or 32; anything else fails with 0.
// At 8 bits or fewer a palette is used: the caller's in hPalette, or a new
// halftone palette when hPalette is 0 or option 1 is set.
//
// copyOptions bits:
//   1  make a new halftone palette even when hPalette holds one
//   2  with copyKind exactly 1, hand the palette used back in hPalette
//   4  release the palette used at the end, even the caller's (unless handed back)
//   8  always scale; with a palette, scale in HALFTONE instead of stretchMode
//
// Returns the new bitmap, or 0 when the source cannot be read or selected
// (another surface holding it, for instance), the depth is refused, or the
// new bitmap cannot be made, selected or filled. Every work surface is
// released and the source given back on each of those paths.
//
// Width, height and row-size arithmetic is 32-bit and overflow-tested: an
// overflow throws rt::Error 6, and a palette of more than 256 entries used for
// a section throws rt::Error 9 at its 257th entry.
//
// Decisions of this module:
// - A palette that the call itself made never outlives the call unless it is
//   handed back under option 2. In particular the halftone palette made under
//   option 1 while hPalette holds the caller's palette is released at the end
//   (the caller never learns its handle, so nobody else could).
// - When the call ends with error 6 or 9, it first releases what it holds in
//   the same order as any other end: the replaced objects go back into both
//   work surfaces, a new bitmap is deleted, both surfaces are deleted, and the
//   palette used is deleted when the call made it or its fate was already
//   "release" (option 4). A palette made by the call is never handed back on
//   those paths: hPalette keeps the value it had on entry.
// - A source handle that yields no full 24-byte bitmap description (a palette
//   or surface handle, say) is refused like an unreadable one, and an hPalette
//   that names no palette is treated as no palette at all.
#include <cstdint>

#include "platform/gdi/gdi.h"

namespace lienzo {

gdi::HBITMAP CopyBitmap(gdi::HBITMAP srcBitmap, int32_t copyKind, int32_t newWidth,
                        int32_t newHeight, int32_t newDepth, int32_t stretchMode, int32_t& hPalette,
                        int32_t copyOptions);

}  // namespace lienzo
