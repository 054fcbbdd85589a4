/*
 * Computes the inclusive pixel bounds of a draw list, and checks and copies a bitmap embedded in a
 * metafile record. The bounds grow from one span per axis for each operation and stay empty if
 * nothing covers a pixel. The bitmap reader checks each size before the copy that depends on it
 * and answers malformed input with nullopt.
 */
#include "platform/gdi/metafile/draw_list.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/metafile/byte_writer.h"

namespace lienzo::gdi::detail {
namespace {

void Extend(std::optional<RECT>& acc, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  auto clamp = [](int64_t v) {
    // Limiting edges to half the 32-bit range keeps right - left within int32_t.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
  };
  const RECT r{clamp(std::min(x0, x1)), clamp(std::min(y0, y1)), clamp(std::max(x0, x1)),
               clamp(std::max(y0, y1))};
  if (!acc) {
    acc = r;
    return;
  }
  acc->left = std::min(acc->left, r.left);
  acc->top = std::min(acc->top, r.top);
  acc->right = std::max(acc->right, r.right);
  acc->bottom = std::max(acc->bottom, r.bottom);
}

// The inclusive pixel span covered by an origin and a signed extent.
void Span(int32_t origin, int32_t extent, int64_t* a, int64_t* b) {
  // Origin 10 with extent 4 covers 10 to 13; with extent -4 it covers 7 to 10. The caller drops
  // zero extents, which have no inclusive span.
  if (extent >= 0) {
    *a = origin;
    *b = static_cast<int64_t>(origin) + extent - 1;
  } else {  // a mirrored copy: the origin names the last column
    *a = static_cast<int64_t>(origin) + extent + 1;
    *b = origin;
  }
}

}  // namespace

std::optional<RECT> BoundsOf(const DrawList& list) {
  std::optional<RECT> acc;
  for (const DrawOp& op : list.ops) {
    if (op.type == DrawOp::Type::SetPixel) {
      Extend(acc, op.x, op.y, op.x, op.y);
      continue;
    }
    if (op.cx == 0 || op.cy == 0) continue;
    int64_t x0, x1, y0, y1;
    Span(op.x, op.cx, &x0, &x1);
    Span(op.y, op.cy, &y0, &y1);
    Extend(acc, x0, y0, x1, y1);
  }
  return acc;
}

std::optional<RecordDib> ReadRecordDib(const uint8_t* data, size_t size, size_t bmiOffset,
                                       size_t bmiSize, size_t bitsOffset, size_t bitsSize) {
  // Each length is compared with what remains after its offset, so a huge offset or length cannot
  // wrap the sum.
  if (bmiOffset > size || bmiSize > size - bmiOffset || bitsOffset > size ||
      bitsSize > size - bitsOffset || bmiSize < sizeof(BITMAPINFOHEADER))
    return std::nullopt;
  ByteReader r(data + bmiOffset, bmiSize);
  RecordDib dib;
  BITMAPINFOHEADER& h = dib.info.bmiHeader;
  h.biSize = r.u32();
  h.biWidth = r.i32();
  h.biHeight = r.i32();
  h.biPlanes = r.u16();
  h.biBitCount = r.u16();
  h.biCompression = r.u32();
  h.biSizeImage = r.u32();
  h.biXPelsPerMeter = r.i32();
  h.biYPelsPerMeter = r.i32();
  h.biClrUsed = r.u32();
  h.biClrImportant = r.u32();
  // A header longer than 40 bytes is accepted; its extra bytes are skipped because the table is
  // located by biSize.
  if (!r.ok() || h.biSize < 40 || h.biSize > bmiSize) return std::nullopt;
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
  if (h.biWidth <= 0 || h.biWidth > 32767 || h.biHeight == 0 || h.biHeight < -32767 ||
      h.biHeight > 32767)
    return std::nullopt;
  const int64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  if (static_cast<int64_t>(h.biWidth) * rows > kMaxRecordDibPixels) return std::nullopt;
  const bool masks = h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32);
  if (h.biCompression != BI_RGB && !masks) return std::nullopt;

  // The colour table (or the three masks) follows the header.
  size_t entries = 0;
  if (masks) {
    entries = 3;
  } else if (bpp <= 8) {
    // A zero count means a full table, such as 16 entries at 4 bits. Refusing larger counts keeps
    // the copy below within the 256 entries of bmiColors.
    entries = h.biClrUsed ? h.biClrUsed : (1u << bpp);
    if (entries > (1u << bpp)) return std::nullopt;
  }
  const size_t tableBytes = entries * 4;
  if (tableBytes > bmiSize - h.biSize) return std::nullopt;
  std::memcpy(dib.info.bmiColors, data + bmiOffset + h.biSize, tableBytes);

  // Rows are padded to 32 bits: 5 pixels at 24 bits are 120 bits, so (120 + 31) / 32 * 4 = 16
  // bytes.
  const int64_t stride = ((static_cast<int64_t>(bpp) * h.biWidth + 31) / 32) * 4;
  const int64_t need = stride * rows;
  if (need > static_cast<int64_t>(bitsSize)) return std::nullopt;
  dib.bits.assign(data + bitsOffset, data + bitsOffset + need);
  // The computed size replaces the one in the record, so it matches the bytes kept even when the
  // record held more.
  h.biSizeImage = static_cast<uint32_t>(need);
  return dib;
}

}  // namespace lienzo::gdi::detail
