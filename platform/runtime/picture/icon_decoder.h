#pragma once
// Icons (.ico) and cursors (.cur): the directory, the choice of one entry and
// its image (a device-independent bitmap with its AND mask, or a PNG).
#include <cstdint>
#include <vector>

#include "platform/gdi/owners.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

bool SniffIcon(ByteSpan data);

struct IconImage {
  BufferRaster colour;        // straight alpha; alpha 0 where the icon is transparent
  std::vector<uint8_t> mask;  // one byte a pixel, rows top-down: 1 = transparent
  bool isIcon = true;         // false for a cursor
  uint32_t xHotspot = 0;
  uint32_t yHotspot = 0;
  int32_t width() const { return colour.raster().width; }
  int32_t height() const { return colour.raster().height; }
};

// Picks the largest entry (then the deepest) and decodes it. Transparency
// comes from the alpha channel of 32-bit and PNG images when they have one,
// from the AND mask otherwise. Fails with 481 when no entry can be read.
IconImage DecodeIconImage(ByteSpan data);

// The two bitmaps an icon is built from. The mask is monochrome (1 where
// the icon is transparent); the colour bitmap is a 32-bit top-down section,
// black where the mask is set and composed over the picture background where
// the image is partly transparent. Both are deleted with the holder.
class IconBitmaps {
 public:
  explicit IconBitmaps(gdi::HBITMAP mask) : mask_(mask) {}
  IconBitmaps(IconBitmaps&&) noexcept = default;
  IconBitmaps& operator=(IconBitmaps&&) = delete;
  gdi::HBITMAP mask() const { return mask_.get(); }
  gdi::HBITMAP colour() const { return colour_.get(); }
  void AdoptColour(gdi::HBITMAP colour) { colour_.reset(colour); }

 private:
  // Declared so that the mask is deleted first, then the colour bitmap.
  gdi::UniqueBitmap colour_;
  gdi::UniqueBitmap mask_;
};
IconBitmaps MakeIconBitmaps(const IconImage& image);

// The icon (or cursor) as a drawing-layer icon; 481 if it cannot be made.
gdi::HICON BuildIcon(const IconImage& image);

}  // namespace lienzo::rt::picture
