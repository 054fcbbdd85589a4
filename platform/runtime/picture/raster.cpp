/*
 * Enforces the bounds a picture must meet before memory is taken for it, turns a decoder's status
 * into a result or an error, and blends translucent pixels onto a solid background. BufferRaster
 * runs the size check before it allocates its own pixels.
 */
#include "platform/runtime/picture/raster.h"

#include "platform/core/error.h"

namespace lienzo::rt::picture {

namespace {
int64_t g_maxPixels = kDefaultMaxPixels;
}

int64_t MaxPixels() {
  return g_maxPixels;
}

void SetMaxPixelsForFuzzing(int64_t pixels) {
  // Zero, negative or larger values restore the default, so the bound can be lowered but not
  // raised.
  g_maxPixels = pixels > 0 && pixels < kDefaultMaxPixels ? pixels : kDefaultMaxPixels;
}

void CheckRasterSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) Raise(err::kInvalidPicture);
  // The sides are tested before the product: 32767 x 8192 passes, 32767 x 8193 is over 2^28.
  if (width > kMaxDimension || height > kMaxDimension || width * height > g_maxPixels)
    Raise(err::kOutOfMemory);
}

void CheckCodecBytes(int64_t bytes) {
  if (bytes > kMaxCodecBytes) Raise(err::kOutOfMemory);
}

bool RequireDecoded(DecodeResult result) {
  if (result.status != DecodeStatus::kOk) Raise(err::kInvalidPicture);
  return result.transparent;
}

Raster BufferRaster::Allocate(int32_t width, int32_t height) {
  CheckRasterSize(width, height);
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  raster_ = Raster{pixels_.data(), static_cast<ptrdiff_t>(width) * 4, width, height};
  return raster_;
}

void ComposeRow(uint8_t* p, int32_t width, gdi::COLORREF background) {
  const uint8_t bgR = gdi::GetRValue(background);
  const uint8_t bgG = gdi::GetGValue(background);
  const uint8_t bgB = gdi::GetBValue(background);
  for (int32_t x = 0; x < width; ++x, p += 4) {
    const uint8_t a = p[3];
    if (a == 255) continue;
    // With c 200, alpha 128 and background 255 this gives (25600 + 32385 + 127) / 255 = 227.
    p[0] = ComposeChannel(p[0], a, bgB);
    p[1] = ComposeChannel(p[1], a, bgG);
    p[2] = ComposeChannel(p[2], a, bgR);
    p[3] = 255;
  }
}

void ComposeOver(const Raster& r, gdi::COLORREF background) {
  for (int32_t y = 0; y < r.height; ++y) ComposeRow(r.Row(y), r.width, background);
}

}  // namespace lienzo::rt::picture
