// The EXIF parser on hand-made segments: both byte orders, and every kind of
// malformed segment falls back to "as stored" without reading out of bounds.
#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "platform/runtime/picture/exif_orientation.h"

namespace lienzo::rt::picture {
namespace {

using Bytes = std::vector<uint8_t>;

// "Exif\0\0", a TIFF header and IFD0 with `entries` entries, the last the orientation.
Bytes Segment(bool big, uint16_t orientation, uint16_t type = 3, uint32_t ifd = 8,
              uint16_t entries = 2) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](uint32_t v) {
    if (big) {
      b.push_back(uint8_t(v >> 8));
      b.push_back(uint8_t(v));
    } else {
      b.push_back(uint8_t(v));
      b.push_back(uint8_t(v >> 8));
    }
  };
  auto u32 = [&](uint32_t v) {
    if (big) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  b.push_back(big ? 'M' : 'I');
  b.push_back(big ? 'M' : 'I');
  u16(42);
  u32(ifd);
  u16(entries);
  u16(0x010F);  // Make, ASCII
  u16(2);
  u32(4);
  u32(0);
  u16(0x0112);
  u16(type);
  u32(1);
  u16(orientation);
  u16(0);
  u32(0);
  return b;
}

TEST(ExifOrientation, ReadsBothByteOrders) {
  for (uint16_t o = 1; o <= 8; ++o) {
    EXPECT_EQ(ParseExifOrientation(Segment(false, o)), o);
    EXPECT_EQ(ParseExifOrientation(Segment(true, o)), o);
  }
}

TEST(ExifOrientation, MalformedSegmentsMeanAsStored) {
  Bytes notExif = Segment(false, 6);
  notExif[0] = 'X';
  Bytes badMagic = Segment(true, 6);
  badMagic[9] = 43;
  // The count claims many entries but the bytes end before the orientation.
  Bytes cut = Segment(false, 6, 3, 8, /*entries=*/0xFFFF);
  cut.erase(cut.end() - 16, cut.end());
  const Bytes cases[] = {
      {},
      notExif,
      badMagic,
      cut,
      Segment(false, 6, /*type=*/4),  // LONG instead of SHORT
      Segment(true, 9),               // out of range
      Segment(false, 0),
      Segment(false, 6, 3, /*ifd=*/0xFFFFFFF0),  // IFD offset past the end (and wrapping)
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ParseExifOrientation(cases[i]), 1);
  }
}

TEST(ExifOrientation, TurnsMapCornersAsTheTagSays) {
  // A 3x2 picture with a distinct value per pixel; where does stored (0,0) go?
  std::vector<uint32_t> src = {1, 2, 3, 4, 5, 6};
  const Raster s{reinterpret_cast<uint8_t*>(src.data()), 12, 3, 2};
  const struct {
    int32_t orientation;
    std::vector<uint32_t> upright;
  } cases[] = {
      {1, {1, 2, 3, 4, 5, 6}}, {2, {3, 2, 1, 6, 5, 4}}, {3, {6, 5, 4, 3, 2, 1}},
      {4, {4, 5, 6, 1, 2, 3}}, {5, {1, 4, 2, 5, 3, 6}}, {6, {4, 1, 5, 2, 6, 3}},
      {7, {6, 3, 5, 2, 4, 1}}, {8, {3, 6, 2, 5, 1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    const gdi::Orientation turn = gdi::FromExifTag(c.orientation);
    const bool swap = turn.SwapsSides();
    std::vector<uint32_t> out(6, 0);
    const int32_t w = swap ? 2 : 3, h = swap ? 3 : 2;
    const Raster d{reinterpret_cast<uint8_t*>(out.data()), ptrdiff_t{w} * 4, w, h};
    ApplyOrientation(s, turn, d);
    EXPECT_EQ(out, c.upright);
  }

  // Larger than the bands of sixteen rows a turn is taken in (a last band
  // cut short too): row for row what the rows taken one at a time give.
  std::vector<uint32_t> big(37 * 23);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint32_t>(i + 1);
  const Raster b{reinterpret_cast<uint8_t*>(big.data()), 37 * 4, 37, 23};
  for (int32_t o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const gdi::Orientation turn = gdi::FromExifTag(o);
    const bool swap = turn.SwapsSides();
    const int32_t w = swap ? 23 : 37, h = swap ? 37 : 23;
    std::vector<uint32_t> out(big.size(), 0), row(static_cast<size_t>(w), 0);
    ApplyOrientation(b, turn,
                     Raster{reinterpret_cast<uint8_t*>(out.data()), ptrdiff_t{w} * 4, w, h});
    for (int32_t y = 0; y < h; ++y) {
      UprightRows(b, turn, y, 1, reinterpret_cast<uint8_t*>(row.data()), ptrdiff_t{w} * 4);
      EXPECT_TRUE(std::equal(row.begin(), row.end(), out.begin() + ptrdiff_t{y} * w)) << y;
    }
  }
}

}  // namespace
}  // namespace lienzo::rt::picture
