// GetDIBits: a bitmap's format in device-independent terms, and its rows
// converted into any device-independent format.
//
// Format query (no buffer): with biBitCount 0 the header is filled with the
// bitmap's own format (height positive, the bottom-up order GetDIBits rows
// come in by default; biClrUsed the bitmap's colour count). With biBitCount
// set, the header is filled for that depth and so is what follows it: the
// colour table for 1-8 bits (the bitmap's own at its own depth, else the
// default table of the depth) or, for BI_BITFIELDS, the three masks red,
// green, blue.
//
// Rows (with a buffer): `lines` rows from scan line `start` — counted from
// the bottom for a positive biHeight (rows bottom-up in the buffer) and from
// the top for a negative one — are written with the bitmap's width in the
// requested format, each row padded to 32 bits; the buffer must hold that
// many rows. An indexed result uses the bitmap's own colour table when the
// depth is the bitmap's, else the depth's default table, and the table used
// is written after the header. The result is the number of rows written.
#include <cstring>

#include "platform/gdi/call_hooks.h"
#include "platform/gdi/pixel_rows.h"

namespace lienzo::gdi {

using detail::Bitmap;
using detail::InjectFailure;
using detail::Kind;
using detail::Layout;
using detail::Logged;
using detail::Lookup;
using detail::PixelFormat;
using detail::Table;
using testing::Call;

namespace {

uint32_t MaskOf(const detail::ChannelMask& m) {
  return m.mask;
}

// The format of rows in the requested depth; false when it cannot be described.
bool RequestedFormat(const BITMAPINFO& info, const Bitmap& b, PixelFormat* out) {
  const BITMAPINFOHEADER& h = info.bmiHeader;
  if (!ValidDepth(h.biBitCount)) return false;
  if (h.biBitCount == b.format.bitsPixel && h.biCompression == b.format.compression) {
    *out = b.format;
    return true;
  }
  PixelFormat f = detail::PlainFormat(h.biBitCount);
  if (h.biCompression == BI_BITFIELDS) {
    if (h.biBitCount != 16 && h.biBitCount != 32) return false;
    uint32_t masks[3];
    std::memcpy(masks, info.bmiColors, sizeof masks);
    if (!detail::MakeChannelMask(masks[0], &f.red) ||
        !detail::MakeChannelMask(masks[1], &f.green) ||
        !detail::MakeChannelMask(masks[2], &f.blue)) {
      return false;
    }
    f.compression = BI_BITFIELDS;
    if (h.biBitCount == 32) {
      const bool standard = masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
      f.layout = standard ? Layout::Bgrx32 : Layout::Masked32;
    }
  } else if (h.biCompression != BI_RGB) {
    return false;
  }
  *out = f;
  return true;
}

// The colour table rows of `depth` bits are expressed in.
void TableFor(const Bitmap& b, int depth, Bitmap* into) {
  if (b.format.indexed() && b.format.bitsPixel == depth) {
    into->colors = b.colors;
    into->colorsUsed = b.colorsUsed;
  } else {
    detail::FillDefaultColors(*into);
  }
}

void WriteTable(const Bitmap& t, BITMAPINFO* info) {
  const uint32_t n = 1u << t.format.bitsPixel;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t c = t.colors[i];
    info->bmiColors[i] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                          static_cast<uint8_t>(c >> 16), 0};
  }
}

void WriteMasks(const PixelFormat& f, BITMAPINFO* info) {
  const uint32_t masks[3] = {MaskOf(f.red), MaskOf(f.green), MaskOf(f.blue)};
  std::memcpy(info->bmiColors, masks, sizeof masks);
}

}  // namespace

int32_t GetDIBits(HDC hdc, HBITMAP bmp, uint32_t start, uint32_t lines, void* bits,
                  BITMAPINFO* info, uint32_t usage) {
  auto done = [&](int32_t result) { return Logged(Call::GetDIBits, hdc, bmp, result); };
  if (InjectFailure(Call::GetDIBits)) return done(0);
  if (Table().KindOf(hdc) != Kind::Surface && Table().KindOf(hdc) != Kind::EnhMetaDC) {
    return done(0);
  }
  const Bitmap* b = Lookup<Bitmap>(bmp);
  if (b == nullptr || info == nullptr || usage != DIB_RGB_COLORS ||
      info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    return done(0);
  }
  BITMAPINFOHEADER& h = info->bmiHeader;

  if (bits == nullptr) {
    if (h.biBitCount == 0) {
      h.biWidth = b->width;
      h.biHeight = b->height;
      h.biPlanes = 1;
      h.biBitCount = b->format.bitsPixel;
      h.biCompression = b->format.compression;
      h.biSizeImage =
          static_cast<uint32_t>(detail::RowBytes32(b->width, b->format.bitsPixel) * b->height);
      h.biXPelsPerMeter = 0;
      h.biYPelsPerMeter = 0;
      h.biClrUsed = b->format.indexed() ? b->colorsUsed : 0;
      h.biClrImportant = 0;
      return done(1);
    }
    PixelFormat f;
    if (!RequestedFormat(*info, *b, &f)) return done(0);
    h.biWidth = b->width;
    h.biHeight = b->height;
    h.biPlanes = 1;
    h.biSizeImage = static_cast<uint32_t>(detail::RowBytes32(b->width, f.bitsPixel) * b->height);
    if (f.indexed()) {
      Bitmap t;
      t.format = f;
      TableFor(*b, f.bitsPixel, &t);
      WriteTable(t, info);
      h.biClrUsed = t.colorsUsed;
    } else if (h.biCompression == BI_BITFIELDS) {
      WriteMasks(f, info);
    }
    return done(1);
  }

  PixelFormat f;
  if (!RequestedFormat(*info, *b, &f)) return done(0);
  const bool topDown = h.biHeight < 0;
  const auto height = static_cast<uint32_t>(b->height);
  if (start >= height) return done(0);
  const uint32_t n = lines < height - start ? lines : height - start;

  // The caller's buffer seen as a bitmap, rows in buffer order.
  Bitmap out;
  out.format = f;
  out.width = b->width;
  out.height = static_cast<int32_t>(n);
  out.rowBytes = static_cast<int32_t>(detail::RowBytes32(b->width, f.bitsPixel));
  out.top = static_cast<uint8_t*>(bits);
  out.stride = out.rowBytes;
  if (f.indexed()) TableFor(*b, f.bitsPixel, &out);

  const bool sameBytes = f.bitsPixel == b->format.bitsPixel &&
                         (detail::SameBytes(*b, out) || (f.indexed() && b->format.indexed()));
  std::vector<uint32_t> line;
  std::unique_ptr<detail::ColorMatcher> matcher;
  if (!sameBytes) {
    line.resize(static_cast<size_t>(b->width));
    if (f.indexed()) matcher = std::make_unique<detail::ColorMatcher>(out);
  }
  const size_t bytes = static_cast<size_t>(detail::RowBytes32(b->width, f.bitsPixel));
  for (uint32_t r = 0; r < n; ++r) {
    const auto y = static_cast<int32_t>(topDown ? start + r : height - 1 - (start + r));
    if (sameBytes) {
      std::memcpy(out.Row(static_cast<int32_t>(r)), b->Row(y), bytes);
    } else {
      detail::ReadRow(*b, y, 0, b->width, line.data());
      if (!f.indexed()) {
        for (uint32_t& v : line) v &= 0xFFFFFF;  // the unused byte of 32-bit rows stays 0
      }
      detail::WriteRow(out, static_cast<int32_t>(r), 0, b->width, line.data(), matcher.get());
    }
  }
  h.biWidth = b->width;
  h.biHeight = topDown ? -b->height : b->height;
  h.biPlanes = 1;
  h.biSizeImage = static_cast<uint32_t>(bytes * height);
  if (f.indexed()) {
    WriteTable(out, info);
    h.biClrUsed = out.colorsUsed;
  } else if (h.biCompression == BI_BITFIELDS) {
    WriteMasks(f, info);
  }
  return done(static_cast<int32_t>(n));
}

}  // namespace lienzo::gdi
