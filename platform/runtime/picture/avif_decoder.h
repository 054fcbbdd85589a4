#pragma once
// AVIF through libavif with dav1d: 8, 10 and 12 bits, with or without alpha,
// still pictures and the first frame of a sequence, grids; turned upright by
// the container's rotation and mirror (or, when it has neither, by its EXIF
// orientation).
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

// A HEIF file type box naming AVIF ('avif' or 'avis') among its brands.
bool SniffAvif(ByteSpan data);

// Decodes into `sink` with straight alpha; transparent when the file has an
// alpha plane. A file cut short is incomplete; a declared size over the
// bounds raises 7 before any pixel is decoded.
DecodeResult DecodeAvif(ByteSpan data, RasterSink& sink);

}  // namespace lienzo::rt::picture
