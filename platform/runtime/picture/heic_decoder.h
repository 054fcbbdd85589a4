#pragma once
// HEIC through libheif with libde265: the primary picture, with or without
// alpha, grids, turned upright by libheif from the container's rotation and
// mirror (or, when the container has neither, by its EXIF orientation).
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

// A HEIF file type box naming HEVC pictures ('heic', 'heix', 'heim', 'heis',
// 'hevc', 'hevx') or only the generic image brands ('mif1', 'msf1'), and
// none of AVIF's: a file is never both.
bool SniffHeic(ByteSpan data);

// Decodes into `sink` with straight alpha; transparent when the picture has
// an alpha plane. A file cut short is incomplete; a declared size over the
// bounds raises 7 before any pixel is decoded, and so does a side over 16384
// (the square of which is the pixel bound: libheif's own bound is per side).
DecodeResult DecodeHeic(ByteSpan data, RasterSink& sink);

}  // namespace lienzo::rt::picture
