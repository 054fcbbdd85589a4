#pragma once
// modOLEPicture: a graphics handle (bitmap, Windows metafile, enhanced
// metafile or icon) wrapped as a picture object that a picture box can show.
//
// Decisions of this module:
// - A Windows metafile whose replay into the recording fails is not taken from
//   that (partial) recording; the recording is deleted and the metafile's
//   bytes are converted instead, so its extents come from everything it draws.
//   A recording that cannot be closed is deleted as a surface before the same
//   fallback, so no recording surface outlives the call.
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "platform/ole/picture.h"

namespace lienzo {

// A picture object holding `graphicHandle`, or none. `ownHandle` and
// `deleteOnFailure` are truth values (-1 true, 0 false; any non-zero counts as
// true). With ownHandle the picture destroys the handle when it is released.
// `bitmapPalette` goes with bitmaps only. A handle that is no bitmap, metafile,
// enhanced metafile, icon or cursor (0 included) gives none and is never
// released; when the picture cannot be made, deleteOnFailure releases the
// handle by its type.
ole::PicturePtr HandleToPicture(int32_t graphicHandle, int16_t ownHandle, int32_t bitmapPalette,
                                int16_t deleteOnFailure);

// An enhanced metafile drawing what the Windows metafile draws, or 0. The
// caller owns the result; the input stays the caller's.
gdi::HENHMETAFILE WmfToEmf(gdi::HMETAFILE metafileHandle);

// Fills `iid` with IID_IPicture.
void PictureIID(rt::Guid& iid);

}  // namespace lienzo
