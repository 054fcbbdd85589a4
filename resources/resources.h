#pragma once
// The control's own resources, by number: the raw data (a BMP file image for a
// bitmap) and bitmaps made ready for drawing.
#include <cstdint>
#include <span>

#include "platform/gdi/gdi.h"

namespace lienzo {

// The toolbox image: 16 x 15 pixels, 16 colours.
inline constexpr int32_t kToolboxBitmapId = 30000;

inline constexpr int32_t kResourceNotFound = 326;
inline constexpr const char* kResourceNotFoundText = "Resource with identifier not found";

// The resource's bytes, valid for the life of the process. Error 326 for an
// id with no resource.
std::span<const uint8_t> ResourceData(int32_t id);

// A new device-independent section with the bitmap resource's pixels and
// colour table; the caller owns it (DeleteObject). Error 326 for an unknown
// id, 481 for data that is no bitmap it can read (uncompressed 1, 4 or 8 bits
// per pixel), 7 when the drawing layer cannot make the section.
gdi::HBITMAP LoadResPicture(int32_t id);

}  // namespace lienzo
