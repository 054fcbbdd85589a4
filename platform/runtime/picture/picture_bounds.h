#pragma once
// The bounds the display holds a picture to, in one place: the loader's
// decoders enforce them, and whatever else reads a picture the user was shown
// (the as-shown upload turns it) applies the same ones, so that a file the
// display refused is never read further elsewhere.
//
//   - The file: at most kMaxPictureFileBytes (picture_file.h), refused unread.
//   - The picture: a side of at most kMaxDimension pixels and at most
//     kMaxPixels in all (raster.h, CheckRasterSize): 7 "Out of memory",
//     decided from the header, before pixel memory is taken.
//   - A JPEG: at most kMaxJpegScans scans (481), and at most
//     kMaxJpegCodecMemoryBytes for the codec's own memory (7), below.
#include <cstdint>

#include "platform/runtime/picture/picture_file.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

// A progressive file can ask for thousands of tiny scans, each a full pass
// over the coefficients; real encoders use about ten (libjpeg's own simple
// progression has ten, the largest common scripts a few dozen). As the
// codec's own tools do when told to, a file of more scans than this is
// refused, as soon as the first scan past it begins.
inline constexpr int kMaxJpegScans = 100;

// What the codec itself may allocate (its working buffers and, for a
// progressive or multi-scan file, the whole image's coefficients at 128 bytes
// per 8x8 block; the decoded picture is not counted). 256 MiB holds the
// coefficients of a progressive photograph of some 85 megapixels in 4:2:0
// colour or 44 in 4:4:4; a file that needs more is refused with 7 when
// decompression starts, before the coefficients are allocated or any scan is
// read, so a small file cannot make the codec take gigabytes and minutes.
inline constexpr long kMaxJpegCodecMemoryBytes = 256L << 20;

// Fails as showing the JPEG `jpeg` would fail for one of these bounds: 7 for
// a picture or a codec memory past them, 481 for more scans than
// kMaxJpegScans. The scans' entropy data is read, but no pixel is made and
// no more memory taken than the bound allows. A stream the codec cannot
// read at all is 481; damage within its scans is left to the reader (a
// file that passes here may still fail to decode).
void CheckJpegBounds(ByteSpan jpeg);

}  // namespace lienzo::rt::picture
