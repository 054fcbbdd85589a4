/*
 * Converts runs of pixels to and from packed values and picks the nearest table entry when the
 * destination is indexed. ReadRow and WriteRow switch on the bitmap's layout and address pixels
 * from the start of the row, so callers clip first. For indexed layouts WriteRow asks the matcher
 * for each pixel; a miss in its hash cache reaches Search, which scans a short table whole or one
 * grid cell's candidate list. Those caches are never invalidated, so a matcher holds good only
 * while its bitmap lives and the colour table stays unchanged.
 */
#include "platform/gdi/pixel_rows.h"

#include <algorithm>
#include <cstring>

namespace lienzo::gdi::detail {

// Both arrays have 4096 slots, matching the 12-bit hash in Index. Nothing here reads the colour
// table, so a matcher may also be made for a bitmap that has none.
ColorMatcher::ColorMatcher(const Bitmap& target)
    : target_(&target), keys_(size_t{1} << kBits, 0), values_(size_t{1} << kBits, 0) {}

uint8_t ColorMatcher::Search(uint32_t key) {
  const Bitmap& b = *target_;
  if (b.colorsUsed <= 16) return NearestIndex(b, key);  // a short table is scanned whole
  const int r = (key >> 16) & 0xFF, g = (key >> 8) & 0xFF, bl = key & 0xFF;
  // The cell number joins the top four bits of each channel: key 0x12A4F0 gives 1, 0xA and 0xF,
  // hence cell 0x1AF.
  const std::vector<uint8_t>& list =
      Candidates(static_cast<uint32_t>(((r >> 4) << 8) | ((g >> 4) << 4) | (bl >> 4)));
  // The list cannot be empty here: the entry that set the bound in Candidates has a least distance
  // no greater than its own greatest one, so it is always kept.
  int best = list.front();
  int bestDist = 1 << 30;
  for (uint8_t i : list) {  // ascending, so a tie keeps the lowest index
    const int d = ColorDistance(b.colors[i], r, g, bl);
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

const std::vector<uint8_t>& ColorMatcher::Candidates(uint32_t cell) {
  // Made only when a table of more than 16 colours is first searched. The outer vector is not
  // resized again, so references returned for earlier cells stay valid.
  if (cells_.empty()) {
    cells_.resize(4096);
    built_.assign(4096, false);
  }
  std::vector<uint8_t>& list = cells_[cell];
  if (built_[cell]) return list;
  built_[cell] = true;
  const Bitmap& b = *target_;
  const int lo[3] = {static_cast<int>((cell >> 8) & 15) * 16,
                     static_cast<int>((cell >> 4) & 15) * 16, static_cast<int>(cell & 15) * 16};
  // For each entry, the least and the greatest distance to any colour of the
  // cell. An entry nearer than every other to some colour of the cell has a
  // least distance no greater than the smallest greatest distance.
  std::vector<int> least(b.colorsUsed);
  int bound = 1 << 30;
  for (uint32_t i = 0; i < b.colorsUsed; ++i) {
    const uint32_t c = b.colors[i];
    const int v[3] = {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                      static_cast<int>(c & 0xFF)};
    int dmin = 0, dmax = 0;
    for (int k = 0; k < 3; ++k) {
      const int l = lo[k], h = lo[k] + 15;
      // Per channel, `out` is the gap to the cell's range and 0 inside it, while `far` reaches to
      // the farther edge. For the range 16..31, a value of 40 gives out 9 and far 24; a value of
      // 20 gives 0 and 11. The squares are summed unweighted, so the pruning is exact only if
      // ColorDistance ranks entries the same way.
      const int out = v[k] < l ? l - v[k] : (v[k] > h ? v[k] - h : 0);
      const int far = std::max(v[k] - l, h - v[k]);
      dmin += out * out;
      dmax += far * far;
    }
    least[i] = dmin;
    bound = std::min(bound, dmax);
  }
  for (uint32_t i = 0; i < b.colorsUsed; ++i) {
    // Equality must pass: an entry that ties for nearest may sit exactly on the bound, and
    // dropping it could change which index wins. Ascending order here is what Search relies on for
    // ties.
    if (least[i] <= bound) list.push_back(static_cast<uint8_t>(i));
  }
  return list;
}

void ReadRow(const Bitmap& b, int32_t y, int32_t x0, int32_t n, uint32_t* out) {
  const uint8_t* row = b.Row(y);
  switch (b.format.layout) {
    case Layout::Index1:
      for (int32_t i = 0; i < n; ++i) {
        const int32_t x = x0 + i;
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        out[i] = b.colors[(row[x >> 3] >> (7 - (x & 7))) & 1];
      }
      return;
    case Layout::Index4:
      for (int32_t i = 0; i < n; ++i) {
        const int32_t x = x0 + i;
        out[i] = b.colors[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
      }
      return;
    case Layout::Index8:
      for (int32_t i = 0; i < n; ++i) out[i] = b.colors[row[x0 + i]];
      return;
    case Layout::Masked16:
      for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = row + 2 * (x0 + i);
        // Built from single bytes, low byte first, so neither the row's alignment nor the host's
        // byte order matters.
        out[i] = UnpackMasked(p[0] | (uint32_t{p[1]} << 8), b.format);
      }
      return;
    case Layout::Bgr24:
      for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = row + 3 * (x0 + i);
        out[i] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
      }
      return;
    case Layout::Bgrx32:
      std::memcpy(out, row + 4 * x0, 4 * static_cast<size_t>(n));
      return;
    case Layout::Masked32:
      for (int32_t i = 0; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, row + 4 * (x0 + i), 4);
        out[i] = UnpackMasked(v, b.format);
      }
      return;
  }
}

void WriteRow(Bitmap& b, int32_t y, int32_t x0, int32_t n, const uint32_t* in,
              ColorMatcher* matcher) {
  uint8_t* row = b.Row(y);
  switch (b.format.layout) {
    case Layout::Index1:
      for (int32_t i = 0; i < n; ++i) {
        const int32_t x = x0 + i;
        const int bit = 7 - (x & 7);
        const uint8_t index = matcher->Index(in[i]);
        // Eight pixels share the byte, so only this pixel's bit is replaced; neighbours outside
        // the run keep their values.
        row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1 << bit)) | ((index & 1) << bit));
      }
      return;
    case Layout::Index4:
      for (int32_t i = 0; i < n; ++i) {
        const int32_t x = x0 + i;
        const int shift = (x & 1) ? 0 : 4;
        const uint8_t index = matcher->Index(in[i]);
        // An even x owns the high nibble and an odd x the low one; the other nibble is preserved.
        row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0xF << shift)) | (index << shift));
      }
      return;
    case Layout::Index8:
      for (int32_t i = 0; i < n; ++i) row[x0 + i] = matcher->Index(in[i]);
      return;
    case Layout::Masked16:
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t w = PackMasked(in[i], b.format);
        uint8_t* p = row + 2 * (x0 + i);
        p[0] = static_cast<uint8_t>(w);
        p[1] = static_cast<uint8_t>(w >> 8);
      }
      return;
    case Layout::Bgr24:
      for (int32_t i = 0; i < n; ++i) {
        uint8_t* p = row + 3 * (x0 + i);
        p[0] = static_cast<uint8_t>(in[i]);
        p[1] = static_cast<uint8_t>(in[i] >> 8);
        p[2] = static_cast<uint8_t>(in[i] >> 16);
      }
      return;
    case Layout::Bgrx32:
      std::memcpy(row + 4 * x0, in, 4 * static_cast<size_t>(n));
      return;
    case Layout::Masked32:
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t w = PackMasked(in[i], b.format);
        std::memcpy(row + 4 * (x0 + i), &w, 4);
      }
      return;
  }
}

bool SameBytes(const Bitmap& a, const Bitmap& b) {
  const PixelFormat& fa = a.format;
  const PixelFormat& fb = b.format;
  // Below 8 bits a pixel need not start on a byte boundary, so such rows go through conversion
  // even when the formats match.
  if (fa.layout != fb.layout || fa.bitsPixel < 8) return false;
  switch (fa.layout) {
    case Layout::Index8:
      // Equal indices mean equal colours only when the tables agree entry for entry.
      return a.colors == b.colors;
    case Layout::Masked16:
    case Layout::Masked32:
      return fa.red.mask == fb.red.mask && fa.green.mask == fb.green.mask &&
             fa.blue.mask == fb.blue.mask;
    default:
      return true;
  }
}

}  // namespace lienzo::gdi::detail
