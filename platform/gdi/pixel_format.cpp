// Pixel formats, bitmap storage and single-pixel access.
#include <bit>
#include <cstring>
#include <new>

#include "platform/gdi/color_tables.h"
#include "platform/gdi/objects.h"

namespace lienzo::gdi::detail {

// Builds the pixel formats, allocates bitmaps in them, and reads or writes single pixels as packed
// 0x00RRGGBB values. MakeChannelMask turns a raw mask into the shift and width that the 16-bit and
// masked 32-bit paths use to scale a channel to and from 8 bits. Indexed bitmaps go through their
// colour table instead, which has to be filled before colours are matched against it. Coordinates
// are not checked here, and each bitmap carries a one-entry memory of its last colour match, which
// indexed writes both use and update.
bool MakeChannelMask(uint32_t mask, ChannelMask* out) {
  if (mask == 0) return false;
  const int shift = std::countr_zero(mask);
  const uint32_t run = mask >> shift;
  // Adding 1 to an unbroken run of low ones clears them all: 0x03E0 shifts down to 0x1F, and 0x1F
  // & 0x20 is 0. A gap survives: 0x0500 gives 5, and 5 & 6 is 4. A full 32-bit mask wraps to 0 and
  // passes here, so the width test below has to catch it.
  if ((run & (run + 1)) != 0) return false;  // not one run of bits
  const int bits = std::popcount(mask);
  if (bits > 16) return false;
  out->mask = mask;
  out->shift = static_cast<uint8_t>(shift);
  out->bits = static_cast<uint8_t>(bits);
  return true;
}

namespace {

// The mask results are ignored, so callers must pass valid constants; a rejected mask would leave
// its channel at width 0.
PixelFormat Masked(uint16_t bitsPixel, Layout layout, uint32_t r, uint32_t g, uint32_t b) {
  PixelFormat f;
  f.layout = layout;
  f.bitsPixel = bitsPixel;
  MakeChannelMask(r, &f.red);
  MakeChannelMask(g, &f.green);
  MakeChannelMask(b, &f.blue);
  return f;
}

}  // namespace

PixelFormat ScreenFormat() {
  return Masked(32, Layout::Bgrx32, 0xFF0000, 0xFF00, 0xFF);
}

PixelFormat MonochromeFormat() {
  return PlainFormat(1);
}

PixelFormat PlainFormat(int bitsPixel) {
  PixelFormat f;
  switch (bitsPixel) {
    case 1:
      f.layout = Layout::Index1;
      break;
    case 4:
      f.layout = Layout::Index4;
      break;
    case 8:
      f.layout = Layout::Index8;
      break;
    case 16:
      return Masked(16, Layout::Masked16, 0x7C00, 0x03E0, 0x001F);
    case 24:
      return Masked(24, Layout::Bgr24, 0xFF0000, 0xFF00, 0xFF);
    default:
      // Any depth not listed, 32 included, gets the screen format, so a caller must validate the
      // depth itself.
      return ScreenFormat();
  }
  f.bitsPixel = static_cast<uint16_t>(bitsPixel);
  return f;
}

std::unique_ptr<Bitmap> MakeBitmap(int32_t width, int32_t height, const PixelFormat& format,
                                   bool bottomUp, bool cleared) {
  // Checking the sides first keeps the products below in range: two sides of 2^20 at 4 bytes a
  // pixel make 2^42, well within 64 bits.
  if (width < 0 || height < 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return nullptr;
  const int64_t pixels = int64_t{width} * height;
  const int64_t rowBytes = RowBytes32(width, format.bitsPixel);
  const int64_t bytes = rowBytes * height;
  if (pixels > kMaxBitmapPixels || bytes > kMaxBitmapBytes) return nullptr;

  auto b = std::unique_ptr<Bitmap>(new (std::nothrow) Bitmap);
  if (!b) return nullptr;
  b->width = width;
  b->height = height;
  b->format = format;
  b->rowBytes = static_cast<int32_t>(rowBytes);
  b->bottomUp = bottomUp;
  // Even an empty bitmap owns a (tiny) block, so its pixel pointer is never null.
  const size_t size = bytes > 0 ? static_cast<size_t>(bytes) : 4;
  b->storage.reset(cleared ? AllocatePixels(size) : AllocatePixelsToOverwrite(size));
  if (!b->storage) return nullptr;
  uint8_t* base = b->storage.get();
  if (bottomUp && height > 0) {
    // The top row is the last one stored. With 12-byte rows and a height of 4, top is base + 36
    // and the stride -12, so Row(3) lands on base.
    b->top = base + rowBytes * (height - 1);
    b->stride = -rowBytes;
  } else {
    b->top = base;
    b->stride = rowBytes;
  }
  return b;
}

HBITMAP AddBitmap(std::unique_ptr<Bitmap> bitmap) {
  if (!bitmap) return 0;
  // Read before the move, since the pointer may already be empty when the call's other argument is
  // evaluated.
  const bool counted = !bitmap->stock;
  return Table().Add(std::move(bitmap), counted);
}

void FillDefaultColors(Bitmap& b) {
  b.colors.fill(0);
  switch (b.format.layout) {
    case Layout::Index1:
      b.colors[0] = 0x000000;
      b.colors[1] = 0xFFFFFF;
      b.colorsUsed = 2;
      break;
    case Layout::Index4:
      for (size_t i = 0; i < 16; ++i) b.colors[i] = StandardColors16()[i];
      b.colorsUsed = 16;
      break;
    case Layout::Index8:
      b.colors = HalftoneColors();
      b.colorsUsed = 256;
      break;
    default:
      b.colorsUsed = 0;
      break;
  }
  // A remembered match refers to the old table. This value has bits above the low 24, so it equals
  // no masked colour and forces a new search.
  b.lastNearestColor = 0xFFFFFFFF;
}

namespace {

// Scales a channel to 0..255, rounding to nearest: 5-bit 16 becomes (16 * 255 + 15) / 31 = 132.
// The channel needs a non-zero width, or this divides by zero.
inline uint32_t Expand(uint32_t word, const ChannelMask& m) {
  const uint32_t v = (word & m.mask) >> m.shift;
  if (m.bits == 8) return v;
  const uint32_t max = (1u << m.bits) - 1;
  return (v * 255 + max / 2) / max;
}

// The inverse scaling, also rounded: 132 in 5 bits is (132 * 31 + 127) / 255 = 16, the value
// Expand started from.
inline uint32_t Compress(uint32_t c8, const ChannelMask& m) {
  const uint32_t max = (1u << m.bits) - 1;
  const uint32_t v = m.bits == 8 ? c8 : (c8 * max + 127) / 255;
  return v << m.shift;
}

}  // namespace

uint32_t UnpackMasked(uint32_t word, const PixelFormat& f) {
  return (Expand(word, f.red) << 16) | (Expand(word, f.green) << 8) | Expand(word, f.blue);
}

uint32_t PackMasked(uint32_t packed, const PixelFormat& f) {
  return Compress((packed >> 16) & 0xFF, f.red) | Compress((packed >> 8) & 0xFF, f.green) |
         Compress(packed & 0xFF, f.blue);
}

uint8_t NearestIndex(const Bitmap& b, uint32_t packed) {
  const int r = (packed >> 16) & 0xFF, g = (packed >> 8) & 0xFF, bl = packed & 0xFF;
  const uint32_t n = b.colorsUsed == 0 ? 1 : b.colorsUsed;
  uint32_t best = 0;
  // Larger than the greatest possible distance, 3 * 255 * 255 = 195075, so entry 0 is always
  // accepted first.
  int bestDist = 1 << 30;
  for (uint32_t i = 0; i < n; ++i) {
    const int d = ColorDistance(b.colors[i], r, g, bl);
    if (d < bestDist) {
      bestDist = d;
      best = i;
      if (d == 0) break;
    }
  }
  return static_cast<uint8_t>(best);
}

uint32_t ReadPacked(const Bitmap& b, int32_t x, int32_t y) {
  const uint8_t* row = b.Row(y);
  switch (b.format.layout) {
    case Layout::Index1:
      // Pixel 10 is in byte 1 at bit 7 - 2 = 5, counting from the low bit.
      return b.colors[(row[x >> 3] >> (7 - (x & 7))) & 1];
    case Layout::Index4:
      return b.colors[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
    case Layout::Index8:
      return b.colors[row[x]];
    case Layout::Masked16: {
      const uint32_t w = row[2 * x] | (uint32_t{row[2 * x + 1]} << 8);
      return UnpackMasked(w, b.format);
    }
    case Layout::Bgr24: {
      const uint8_t* p = row + 3 * x;
      return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
    case Layout::Bgrx32: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      // The unused fourth byte is returned as stored, so the top eight bits need not be zero.
      return v;
    }
    case Layout::Masked32: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return UnpackMasked(v, b.format);
    }
  }
  return 0;
}

void WritePacked(Bitmap& b, int32_t x, int32_t y, uint32_t packed) {
  uint8_t* row = b.Row(y);
  switch (b.format.layout) {
    case Layout::Index1:
    case Layout::Index4:
    case Layout::Index8: {
      uint8_t index;
      // Runs of one colour skip the table search. Code that changes the colour table must reset
      // lastNearestColor, or this reuses an index chosen from the old entries.
      if ((packed & 0xFFFFFF) == b.lastNearestColor) {
        index = b.lastNearestIndex;
      } else {
        index = NearestIndex(b, packed);
        b.lastNearestColor = packed & 0xFFFFFF;
        b.lastNearestIndex = index;
      }
      if (b.format.layout == Layout::Index8) {
        row[x] = index;
      } else if (b.format.layout == Layout::Index4) {
        const int shift = (x & 1) ? 0 : 4;
        // Only this pixel's nibble changes: at odd x, writing index 3 over 0xAB leaves 0xA3.
        row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0xF << shift)) | (index << shift));
      } else {
        const int bit = 7 - (x & 7);
        row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1 << bit)) | ((index & 1) << bit));
      }
      return;
    }
    case Layout::Masked16: {
      const uint32_t w = PackMasked(packed, b.format);
      row[2 * x] = static_cast<uint8_t>(w);
      row[2 * x + 1] = static_cast<uint8_t>(w >> 8);
      return;
    }
    case Layout::Bgr24: {
      uint8_t* p = row + 3 * x;
      p[0] = static_cast<uint8_t>(packed);
      p[1] = static_cast<uint8_t>(packed >> 8);
      p[2] = static_cast<uint8_t>(packed >> 16);
      return;
    }
    case Layout::Bgrx32:
      std::memcpy(row + 4 * x, &packed, 4);
      return;
    case Layout::Masked32: {
      const uint32_t w = PackMasked(packed, b.format);
      std::memcpy(row + 4 * x, &w, 4);
      return;
    }
  }
}

}  // namespace lienzo::gdi::detail
