#pragma once
// Windows metafiles (.wmf, with or without the placeable header) and enhanced
// metafiles (.emf) as metafile pictures.
#include "platform/ole/picture.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

// A placeable header (key 0x9AC6CDD7) or a plain metafile header (type 1 or
// 2, 9 words, version 0x100 or 0x300). A placeable header whose checksum is
// wrong is not taken for one.
bool SniffWmf(ByteSpan data);
// An EMR_HEADER record with the " EMF" signature at byte 40.
bool SniffEmf(ByteSpan data);

// PICTYPE_METAFILE. The extents are pixels at 96 per inch: from the
// placeable header's box and units per inch when there is one, else the
// right and bottom of what the metafile draws (0 when that cannot be told).
// Records the drawing layer rejects fail with 481.
ole::PicturePtr LoadWmf(ByteSpan data);
// PICTYPE_ENHMETAFILE.
ole::PicturePtr LoadEmf(ByteSpan data);

}  // namespace lienzo::rt::picture
