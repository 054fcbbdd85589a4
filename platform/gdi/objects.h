#pragma once
// The payloads behind surface, bitmap and palette handles, shared by the
// drawing layer's own files (and by metafile and icon code, which draws with
// them). Callers above the platform layer never see these: they hold handles.
//
// Pixel colours inside the layer travel as "packed" 32-bit values in the
// byte order of a BGRX pixel in memory: 0xXXRRGGBB (blue in the low byte),
// which is also the layout of an RGBQUAD. COLORREF (red in the low byte) is
// only used at the public edge.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/handle_table.h"

namespace lienzo::gdi::detail {

// How a pixel is laid out in memory.
enum class Layout : uint8_t {
  Index1,    // 1 bit, colour table of 2; leftmost pixel in the high bit
  Index4,    // 4 bits, colour table of 16; leftmost pixel in the high nibble
  Index8,    // 8 bits, colour table of 256
  Masked16,  // 16 bits, little-endian word, three channel masks (5-5-5 unless bit fields)
  Bgr24,     // 3 bytes blue, green, red
  Bgrx32,    // 4 bytes blue, green, red, unused (the screen's format)
  Masked32,  // 32 bits with arbitrary channel masks (bit fields other than 0xFF0000/FF00/FF)
};

struct ChannelMask {
  uint32_t mask = 0;
  uint8_t shift = 0;  // position of the lowest bit
  uint8_t bits = 0;   // width of the channel, 1..16
};

struct PixelFormat {
  Layout layout = Layout::Bgrx32;
  uint16_t bitsPixel = 32;
  uint32_t compression = BI_RGB;  // BI_RGB or BI_BITFIELDS, as the bitmap was described
  ChannelMask red, green, blue;   // Masked16 / Masked32 (and reported for 16/32 bits)

  bool indexed() const { return bitsPixel <= 8; }
};

// The format of the screen and of every screen-format bitmap.
PixelFormat ScreenFormat();
PixelFormat MonochromeFormat();
// A format for `bitsPixel` (1, 4, 8, 16, 24, 32) with BI_RGB layout.
PixelFormat PlainFormat(int bitsPixel);
// Builds a channel mask; false when `mask` is 0, not one run of bits or wider than 16 bits.
bool MakeChannelMask(uint32_t mask, ChannelMask* out);

// Bytes of one row, rounded up to whole 32-bit words. `width` >= 0; the
// caller keeps width * bits within range (see kMaxBitmapPixels).
inline int64_t RowBytes32(int64_t width, int bitsPixel) {
  return ((width * bitsPixel + 31) & ~int64_t{31}) / 8;
}

// Upper bounds of one bitmap, so that huge requests fail with 0 instead of
// exhausting memory: at most 2^28 pixels, 1 GiB of pixel rows, and 2^20
// pixels along a side.
inline constexpr int64_t kMaxBitmapPixels = int64_t{1} << 28;
inline constexpr int64_t kMaxBitmapBytes = int64_t{1} << 30;
inline constexpr int32_t kMaxBitmapSide = 1 << 20;

// Zero-filled pixel memory. Large blocks are kept for reuse after their
// bitmap goes (see pixel_memory.cpp), because a fresh mapping of tens of
// megabytes costs far more in page faults than clearing a used one.
uint8_t* AllocatePixels(size_t bytes);
// The same, except that a reused block keeps whatever it held (a fresh one is
// still zero): for a bitmap whose every pixel is written before any is read.
uint8_t* AllocatePixelsToOverwrite(size_t bytes);
void ReleasePixels(uint8_t* p);
struct PixelDeleter {
  void operator()(uint8_t* p) const { ReleasePixels(p); }
};
using PixelStorage = std::unique_ptr<uint8_t, PixelDeleter>;

struct Bitmap final : GdiObject {
  static constexpr Kind kKind = Kind::Bitmap;

  int32_t width = 0;
  int32_t height = 0;
  PixelFormat format;
  // Colour table of an indexed bitmap, packed 0x00RRGGBB; entries at or
  // beyond colorsUsed are black and never chosen as a nearest colour.
  std::array<uint32_t, 256> colors{};
  uint32_t colorsUsed = 0;

  PixelStorage storage;
  uint8_t* top = nullptr;  // first byte of the top row
  ptrdiff_t stride = 0;    // from a row to the one below (negative when stored bottom-up)
  int32_t rowBytes = 0;    // bytes of one stored row (32-bit words)

  bool section = false;   // made by CreateDIBSection
  bool bottomUp = false;  // rows stored bottom row first (sections with a positive height)
  bool stock = false;     // never deleted, never counted, never "held"
  // A work bitmap (CreateCompatibleBitmapToOverwrite): a copy of all of it may
  // trade its memory with the destination's instead of copying.
  bool handsOver = false;
  bool readOnly = false;   // writes through a surface are dropped (the shared stock bitmap)
  uint32_t bitsToken = 0;  // GetObjectA's bmBits: non-zero for sections only
  HDC heldBy = 0;          // the surface this bitmap is selected into, 0 for none

  // Last colour matched to the colour table (SetPixelV on indexed bitmaps).
  uint32_t lastNearestColor = 0xFFFFFFFF;
  uint8_t lastNearestIndex = 0;

  uint8_t* Row(int32_t y) const { return top + stride * y; }
};

struct Palette final : GdiObject {
  static constexpr Kind kKind = Kind::Palette;
  std::vector<PALETTEENTRY> entries;
  int32_t selections = 0;  // surfaces holding it; it cannot be deleted while > 0
  bool stock = false;
};

struct Surface final : GdiObject {
  static constexpr Kind kKind = Kind::Surface;

  bool screen = false;
  HBITMAP bitmap = 0;    // always a live bitmap (the stock bitmap at first)
  HPALETTE palette = 0;  // always a live palette (the stock default palette at first)
  int32_t stretchMode = BLACKONWHITE;

  // Cache of the selected bitmap so that per-pixel calls never look it up.
  Bitmap* bmp = nullptr;
  uint8_t* top = nullptr;
  ptrdiff_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  Layout layout = Layout::Index1;
  bool writable = false;

  void Attach(HBITMAP handle, Bitmap* b) {
    // The pixel calls may remember this surface's old bitmap.
    InvalidatePixelCaches();
    bitmap = handle;
    bmp = b;
    top = b->top;
    stride = b->stride;
    width = b->width;
    height = b->height;
    layout = b->format.layout;
    writable = !b->readOnly;
  }
};

// Creates a zero-filled bitmap of `format` (rows padded to 32-bit words,
// stored top row first unless `bottomUp`). Null when the size is negative or
// beyond the bounds above, or memory runs out. The colour table is left
// empty; for indexed formats the caller fills colors/colorsUsed. With
// `cleared` false the pixels are unspecified (AllocatePixelsToOverwrite).
std::unique_ptr<Bitmap> MakeBitmap(int32_t width, int32_t height, const PixelFormat& format,
                                   bool bottomUp, bool cleared = true);
// Adds a bitmap to the table (counted unless stock); 0 when the table is full.
HBITMAP AddBitmap(std::unique_ptr<Bitmap> bitmap);

// Default colour tables: black and white for 1 bit, the 16 standard colours
// for 4 bits, the halftone palette for 8 bits.
void FillDefaultColors(Bitmap& bitmap);

// Pixel access on a bitmap (coordinates already checked). Colours are packed 0x00RRGGBB.
uint32_t ReadPacked(const Bitmap& b, int32_t x, int32_t y);
void WritePacked(Bitmap& b, int32_t x, int32_t y, uint32_t packed);
// The index of the colour table entry nearest to `packed` (squared RGB
// distance, the lowest index on a tie).
uint8_t NearestIndex(const Bitmap& b, uint32_t packed);
// The squared RGB distance between a packed colour and (r, g, b).
inline int ColorDistance(uint32_t packed, int r, int g, int b) {
  const int dr = static_cast<int>((packed >> 16) & 0xFF) - r;
  const int dg = static_cast<int>((packed >> 8) & 0xFF) - g;
  const int db = static_cast<int>(packed & 0xFF) - b;
  return dr * dr + dg * dg + db * db;
}

inline uint32_t PackedFromColorref(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ColorrefFromPacked(uint32_t p) {
  return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

// The stock objects: the 1x1 monochrome bitmap that every new memory surface
// holds and the default palette it starts with.
HBITMAP StockBitmap();
HPALETTE StockPalette();
// GetDC borrows of the screen's surface not yet given back with ReleaseDC.
int32_t ScreenBorrowCount();

}  // namespace lienzo::gdi::detail
