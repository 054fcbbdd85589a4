#pragma once
// The decoders' common target: a BGRA raster of rows, top row first, and the
// size bounds every decoder checks before it allocates anything.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/gdi/gdi.h"

namespace lienzo::rt::picture {

using ByteSpan = std::span<const uint8_t>;

// Neither side may pass 32767 (the transform engine works in 16-bit sizes),
// and the picture may hold at most 2^28 pixels (1 GiB at 4 bytes a pixel).
inline constexpr int64_t kMaxDimension = 32767;
inline constexpr int64_t kDefaultMaxPixels = int64_t{1} << 28;

// What a codec may allocate of its own beyond the raster it fills (a
// progressive JPEG's coefficients, a lossless WebP held whole): a picture
// whose codec would need more is refused with 7 before the codec starts.
inline constexpr int64_t kMaxCodecBytes = int64_t{256} << 20;
// Raises 7 when `bytes` pass kMaxCodecBytes.
void CheckCodecBytes(int64_t bytes);

// The pixel bound in force (kDefaultMaxPixels unless lowered, which only the
// fuzzer does so that a declared giant does not dominate its run time).
int64_t MaxPixels();
void SetMaxPixelsForFuzzing(int64_t pixels);

// A size of 0 or less is no picture: 481. A size over the bounds is refused
// with 7 ("Out of memory") before anything is allocated.
void CheckRasterSize(int64_t width, int64_t height);

// How a decoder's run ended. A picture that is cut short and one whose data
// its codec rejects are both refused by the loader (481); a decoder only says
// which it was and never shows part of a picture. Bounds (7) are raised at
// once, before anything is allocated.
enum class DecodeStatus { kOk, kIncomplete, kInvalid };

struct DecodeResult {
  DecodeStatus status = DecodeStatus::kInvalid;
  bool transparent = false;  // the raster may hold alpha below 255
};

inline DecodeResult Decoded(bool transparent) {
  return {DecodeStatus::kOk, transparent};
}
inline DecodeResult Incomplete() {
  return {DecodeStatus::kIncomplete, false};
}
inline DecodeResult Invalid() {
  return {DecodeStatus::kInvalid, false};
}

// Whether the raster may be shown: raises 481 unless the decoder finished.
// Returns the result's transparency.
bool RequireDecoded(DecodeResult result);

// Pixels are 4 bytes: blue, green, red, alpha.
struct Raster {
  uint8_t* top = nullptr;
  ptrdiff_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* Row(int32_t y) const { return top + stride * y; }
};

// The size a picture is about to be shrunk to by an area average, upright,
// when its caller knows it; 0 x 0 when the picture is wanted at full size.
// `averaged`: the caller copies the picture at once to exactly that size with
// a HALFTONE StretchBlt, and takes a picture already averaged to it (see
// RasterSink::StreamRows).
struct ShownSize {
  int32_t width = 0;
  int32_t height = 0;
  bool averaged = false;
  bool known() const { return width > 0 && height > 0; }
};

// A decoder that shrinks on load keeps at least this many decoded pixels per
// shown pixel along each side (numerator / denominator). Measured on photo-like
// pictures against the full decode through the same average: at 2.5 the
// shown pixels differ by at most about 8 levels and 0.46 on average at every
// scale; at 1.5 already by 20 levels and more than one on average.
inline constexpr int64_t kShrinkMarginNumerator = 5;
inline constexpr int64_t kShrinkMarginDenominator = 2;

// Decoded rows taken in bands, from several threads at once: `count` rows
// from the `first` (in the order the sink asked for), rows[i] each, opaque,
// `width` pixels as RowSink::Row() holds them. Each row in one band; false
// when working memory ran out.
class BandedRows {
 public:
  virtual bool PushBand(int32_t first, int32_t count, const uint8_t* const* rows) = 0;

 protected:
  ~BandedRows() = default;
};

// Decoded rows taken one at a time: the decoder fills Row() (width * 4 bytes:
// blue, green, red, alpha) with the next row in the order it asked for, then
// hands it on with Push(). Row() may change after each Push().
class RowSink {
 public:
  virtual uint8_t* Row() = 0;
  virtual void Push() = 0;
  // The next row from elsewhere (`width` pixels, as Row() would hold them):
  // as copying it into Row() and pushing, without the copy where the sink
  // can take the row where it is.
  virtual void PushRow(const uint8_t* row, int32_t width) {
    std::memcpy(Row(), row, static_cast<size_t>(width) * 4);
    Push();
  }
  // The sink's form that takes opaque rows in bands instead, if it has one:
  // a decoder then hands it every row that way, and none through Push.
  virtual BandedRows* Bands() { return nullptr; }

 protected:
  ~RowSink() = default;
};

enum class RowOrder { kTopDown, kBottomUp };

// Where a decoder puts its pixels. Allocate checks the size first.
class RasterSink {
 public:
  virtual Raster Allocate(int32_t width, int32_t height) = 0;

  // A decoder that produces whole rows in order asks first whether the sink
  // would rather take them one at a time (a picture averaged to its shown
  // size as it is decoded, never held whole): the place they go, or null, and
  // the decoder then allocates as usual. It checks the size as Allocate
  // does. `transparent`: the rows may carry alpha below 255; they are then
  // composed over the picture box's background (kPictureBackground, in
  // picture_background.h) as they come, as the loader composes a
  // whole raster. A decoder that streams pushes every row of the picture
  // before it reports the picture decoded.
  virtual RowSink* StreamRows(int32_t /*width*/, int32_t /*height*/, RowOrder /*order*/,
                              bool /*transparent*/) {
    return nullptr;
  }

  // A decoder that can decode smaller at less cost (JPEG, WebP) may deliver
  // any size that still covers this one well enough for the average to stay
  // close to that of the full picture; every other decoder ignores it.
  ShownSize shown;

 protected:
  ~RasterSink() = default;
};

// A raster in ordinary memory: for intermediate images (a JPEG before its
// EXIF turn, an icon before it is split into colour and mask) and for tests.
class BufferRaster final : public RasterSink {
 public:
  Raster Allocate(int32_t width, int32_t height) override;
  const Raster& raster() const { return raster_; }

 private:
  std::vector<uint8_t> pixels_;
  Raster raster_;
};

// out = (c * a + bg * (255 - a) + 127) / 255 for each channel; alpha becomes 255.
inline uint8_t ComposeChannel(uint8_t c, uint8_t a, uint8_t bg) {
  return static_cast<uint8_t>((c * a + bg * (255 - a) + 127) / 255);
}
void ComposeOver(const Raster& raster, gdi::COLORREF background);
void ComposeRow(uint8_t* row, int32_t width, gdi::COLORREF background);

}  // namespace lienzo::rt::picture
