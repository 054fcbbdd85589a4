#pragma once
// Converting runs of pixels between a bitmap's own format and packed
// 0xXXRRGGBB values, the common currency of every copy between formats.
#include <cstdint>
#include <vector>

#include "platform/gdi/objects.h"

namespace lienzo::gdi::detail {

uint32_t UnpackMasked(uint32_t word, const PixelFormat& f);
uint32_t PackMasked(uint32_t packed, const PixelFormat& f);

// Nearest-colour matching into one indexed bitmap's colour table, with a
// small cache so that a copy of a photograph does not search the table for
// every pixel. Made once per copy, never per pixel.
class ColorMatcher {
 public:
  explicit ColorMatcher(const Bitmap& target);
  uint8_t Index(uint32_t packed) {
    const uint32_t key = packed & 0xFFFFFF;
    const uint32_t h = (key * 2654435761u) >> (32 - kBits);
    if (keys_[h] == key + 1) return values_[h];
    const uint8_t index = Search(key);
    keys_[h] = key + 1;
    values_[h] = index;
    return index;
  }

 private:
  // The exact nearest entry, searched among the candidates of the colour's
  // cell of a 16x16x16 grid: the entries that can be nearest to some colour
  // of the cell (built the first time the cell is met).
  uint8_t Search(uint32_t key);
  const std::vector<uint8_t>& Candidates(uint32_t cell);

  static constexpr int kBits = 12;
  const Bitmap* target_;
  std::vector<uint32_t> keys_;  // key + 1, 0 for an empty entry
  std::vector<uint8_t> values_;
  std::vector<std::vector<uint8_t>> cells_;  // 4096 candidate lists, made on first use
  std::vector<bool> built_;
};

// Pixels x0 .. x0+n-1 of row y (all inside the bitmap) as packed values.
// Sources of 32 bits BI_RGB keep their fourth byte; every other format gives 0 there.
void ReadRow(const Bitmap& b, int32_t y, int32_t x0, int32_t n, uint32_t* out);
// Writes packed values into pixels x0 .. x0+n-1 of row y. `matcher` must be
// given (made for `b`) when `b` is indexed.
void WriteRow(Bitmap& b, int32_t y, int32_t x0, int32_t n, const uint32_t* in,
              ColorMatcher* matcher);
// True when a row of `a` can be copied byte for byte into `b` (same layout,
// masks and colour table, whole bytes per pixel).
bool SameBytes(const Bitmap& a, const Bitmap& b);

}  // namespace lienzo::gdi::detail
