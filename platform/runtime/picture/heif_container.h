#pragma once
// What the HEIF container (AVIF and HEIC) says before any codec reads it: the
// brands of its file type box, its rotation and mirror properties as one EXIF
// orientation, whether a file carries them at all, and the EXIF orientation
// of an Exif item, which counts only when the container itself says nothing
// about the turn (it then describes the stored pixels).
#include <cstdint>
#include <initializer_list>

#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

// Whether `head` begins with a file type box whose major brand or one of
// whose compatible brands (those within `head`) is among `brands` (four
// characters each). Only the head is read, so the answer is the same for a
// file's first kPictureHeadBytes as for the whole file.
bool HasFileBrand(ByteSpan head, std::initializer_list<const char*> brands);

// What the container's properties do to the stored picture, in order: turn
// by `quarterTurns` anticlockwise ('irot' angle 0..3), then, with `mirror`,
// exchange the top and bottom (`mirrorTopBottom`, 'imir' mode/axis 0 in
// libavif's terms) or the left and right. The EXIF orientation (1..8) that
// shows the stored picture upright the same way.
int32_t ContainerOrientation(int32_t quarterTurns, bool mirror, bool mirrorTopBottom);

// Whether the file's item properties hold a rotation or a mirror ('irot' or
// 'imir' in meta/iprp/ipco). Every box size checked; a malformed box
// structure says no.
bool HasContainerTurn(ByteSpan file);

// Raises the loader's errors for any spatial extent ('ispe') in the file's
// item properties that CheckRasterSize refuses: 7 over the bounds.
void CheckDeclaredSizes(ByteSpan file);

// The orientation in an Exif item's payload (which may begin with the 4-byte
// offset to its TIFF header, and with "Exif\0\0"); 1 when there is none.
int32_t ExifItemOrientation(ByteSpan payload);

}  // namespace lienzo::rt::picture
