/*
 * Builds a metafile as 16-bit words, fills in the header's length last and writes the words out
 * low byte first. Both makers hand these same bytes to gdi, so one pixel list gives a classic and
 * an enhanced metafile to compare. The caller must release the handle it gets.
 */
#pragma once
// The bytes of small Windows metafiles for picture tests: the 18-byte header,
// SETPIXEL (and optionally SETWINDOWEXT) records and the end record.
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

namespace lienzo::testing {

struct MetaPixel {
  int16_t x, y;
  gdi::COLORREF color;
};

inline std::vector<uint8_t> WmfBytes(const std::vector<MetaPixel>& pixels, int16_t extX = 0,
                                     int16_t extY = 0) {
  std::vector<uint16_t> words = {1, 9, 0x0300, 0, 0, 0, 5, 0, 0};
  auto record = [&words](uint16_t fn, std::vector<uint16_t> params) {
    // The size counts 16-bit words, its own three leading words included, so SETPIXEL with four
    // parameters is 7.
    const auto size = static_cast<uint32_t>(3 + params.size());
    words.insert(words.end(), {static_cast<uint16_t>(size), static_cast<uint16_t>(size >> 16), fn});
    words.insert(words.end(), params.begin(), params.end());
  };
  if (extX != 0) record(0x020C, {static_cast<uint16_t>(extY), static_cast<uint16_t>(extX)});
  for (const MetaPixel& p : pixels) {
    // Metafile records store parameters last to first, so y goes before x.
    record(0x041F, {static_cast<uint16_t>(p.color & 0xFFFF), static_cast<uint16_t>(p.color >> 16),
                    static_cast<uint16_t>(p.y), static_cast<uint16_t>(p.x)});
  }
  record(0x0000, {});
  // The length is in words, not bytes: one pixel without an extent gives 9 + 7 + 3 = 19 words, or
  // 38 bytes.
  const auto total = static_cast<uint32_t>(words.size());
  words[3] = static_cast<uint16_t>(total);
  words[4] = static_cast<uint16_t>(total >> 16);
  std::vector<uint8_t> out;
  for (uint16_t w : words) {
    out.push_back(static_cast<uint8_t>(w));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  return out;
}

inline gdi::HMETAFILE MakeWmf(const std::vector<MetaPixel>& pixels) {
  const std::vector<uint8_t> bytes = WmfBytes(pixels);
  return gdi::SetMetaFileBitsEx(static_cast<uint32_t>(bytes.size()), bytes.data());
}

// An enhanced metafile drawing the same pixels.
inline gdi::HENHMETAFILE MakeEmf(const std::vector<MetaPixel>& pixels) {
  const std::vector<uint8_t> bytes = WmfBytes(pixels);
  const gdi::METAFILEPICT pict{0, 0, 0, 0};
  return gdi::SetWinMetaFileBits(static_cast<uint32_t>(bytes.size()), bytes.data(), 0, &pict);
}

}  // namespace lienzo::testing
