#pragma once
// The tests' one writer of Windows metafiles: records one by one through
// WmfBuilder, or the bytes, a metafile or an enhanced metafile that draw a
// few pixels. Header-only: the handles come from the drawing layer, which
// only the test binaries that link it have.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

namespace lienzo::testing {

class WmfBuilder {
 public:
  WmfBuilder& windowOrg(int16_t x, int16_t y) { return rec(0x020B, {w(y), w(x)}); }
  WmfBuilder& windowExt(int16_t x, int16_t y) { return rec(0x020C, {w(y), w(x)}); }
  WmfBuilder& setPixel(int16_t x, int16_t y, uint32_t color) {
    return rec(0x041F, {w(color & 0xFFFF), w(color >> 16), w(y), w(x)});
  }
  WmfBuilder& solidBrush(uint32_t color) {
    return rec(0x02FC, {0, w(color & 0xFFFF), w(color >> 16), 0});
  }
  WmfBuilder& pen() { return rec(0x02FA, {0, 1, 0, 0, 0}); }
  WmfBuilder& select(uint16_t index) { return rec(0x012D, {index}); }
  WmfBuilder& remove(uint16_t index) { return rec(0x01F0, {index}); }
  WmfBuilder& rectangle(int16_t l, int16_t t, int16_t r, int16_t b) {
    return rec(0x041B, {w(b), w(r), w(t), w(l)});
  }
  // A 24-bit bottom-up DIB of `cols` x `rows` COLORREFs (top row first)
  // stretched to (x, y, cx, cy).
  WmfBuilder& stretchDib(int16_t x, int16_t y, int16_t cx, int16_t cy, int16_t cols, int16_t rows,
                         const std::vector<uint32_t>& colors) {
    std::vector<uint16_t> p = {
        0x0020, 0x00CC, 0 /*RGB colours*/, w(rows), w(cols), 0, 0, w(cy), w(cx), w(y), w(x)};
    std::vector<uint8_t> dib;
    auto put32 = [&dib](uint32_t v) {
      for (int i = 0; i < 4; ++i) dib.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(40), put32(static_cast<uint32_t>(cols)), put32(static_cast<uint32_t>(rows));
    put32(1 | (24u << 16)), put32(0), put32(0), put32(0), put32(0), put32(0), put32(0);
    const int stride = (cols * 3 + 3) & ~3;
    for (int r = rows - 1; r >= 0; --r) {
      int n = 0;
      for (int c = 0; c < cols; ++c, n += 3) {
        const uint32_t v = colors[static_cast<size_t>(r * cols + c)];
        dib.push_back(static_cast<uint8_t>(v >> 16)), dib.push_back(static_cast<uint8_t>(v >> 8));
        dib.push_back(static_cast<uint8_t>(v));
      }
      for (; n < stride; ++n) dib.push_back(0);
    }
    if (dib.size() % 2) dib.push_back(0);
    for (size_t i = 0; i < dib.size(); i += 2)
      p.push_back(static_cast<uint16_t>(dib[i] | (dib[i + 1] << 8)));
    return rec(0x0F43, p);
  }
  WmfBuilder& raw(uint32_t sizeWords, uint16_t fn, std::vector<uint16_t> params) {
    largest_ = std::max(largest_, sizeWords);
    records_.push_back(static_cast<uint16_t>(sizeWords));
    records_.push_back(static_cast<uint16_t>(sizeWords >> 16));
    records_.push_back(fn);
    records_.insert(records_.end(), params.begin(), params.end());
    return *this;
  }

  // The file: the 18-byte header (with room for `objects` in the object
  // table), the records, the end record.
  std::vector<uint8_t> bytes(uint16_t objects = 4) const {
    std::vector<uint16_t> words = {1, 9, 0x0300, 0, 0, objects, 0, 0, 0};
    words[6] = static_cast<uint16_t>(largest_), words[7] = static_cast<uint16_t>(largest_ >> 16);
    words.insert(words.end(), records_.begin(), records_.end());
    words.insert(words.end(), {3, 0, 0});  // EOF
    const uint32_t total = static_cast<uint32_t>(words.size());
    words[3] = static_cast<uint16_t>(total), words[4] = static_cast<uint16_t>(total >> 16);
    std::vector<uint8_t> out;
    for (uint16_t v : words) out.push_back(static_cast<uint8_t>(v)), out.push_back(v >> 8);
    return out;
  }

 private:
  static uint16_t w(int32_t v) { return static_cast<uint16_t>(v); }
  static uint16_t w(uint32_t v) { return static_cast<uint16_t>(v); }
  WmfBuilder& rec(uint16_t fn, std::vector<uint16_t> params) {
    const auto words = static_cast<uint32_t>(3 + params.size());
    return raw(words, fn, std::move(params));
  }
  std::vector<uint16_t> records_;
  uint32_t largest_ = 3;  // the end record
};

struct MetaPixel {
  int16_t x, y;
  gdi::COLORREF color;
};

// The bytes of a metafile that sets `pixels`.
inline std::vector<uint8_t> WmfBytes(const std::vector<MetaPixel>& pixels) {
  WmfBuilder b;
  for (const MetaPixel& p : pixels) b.setPixel(p.x, p.y, p.color);
  return b.bytes(0);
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
