/*
 * Turns the bytes of an enhanced metafile into a DrawList and a DrawList back into such bytes.
 * ParseEmf checks the header, then walks the records once, carrying an object table, the current
 * brush and the window origin. Brush and origin are resolved as each drawing record is met, so a
 * DrawOp needs none of that state afterwards. WriteEmf can therefore emit ops one by one without
 * window records: a filled rectangle brings its own brush, and the byte and record totals are
 * patched into the header last.
 */
#include <algorithm>
#include <cstring>

#include "platform/gdi/metafile/byte_writer.h"
#include "platform/gdi/metafile/metafile_formats.h"

namespace lienzo::gdi::detail {
namespace {

constexpr uint32_t EMR_HEADER = 1;
constexpr uint32_t EMR_SETWINDOWEXTEX = 9;
constexpr uint32_t EMR_SETWINDOWORGEX = 10;
constexpr uint32_t EMR_EOF = 14;
constexpr uint32_t EMR_SETPIXELV = 15;
constexpr uint32_t EMR_SELECTOBJECT = 37;
constexpr uint32_t EMR_CREATEBRUSHINDIRECT = 39;
constexpr uint32_t EMR_DELETEOBJECT = 40;
constexpr uint32_t EMR_RECTANGLE = 43;
constexpr uint32_t EMR_STRETCHDIBITS = 81;
constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
// The top bit of an object index separates stock objects from table slots: 0x80000000 names entry
// 0 of kStockBrush, 0x00000001 names slot 1.
constexpr uint32_t kStockFlag = 0x80000000;
constexpr uint32_t kMaxHandles = 65535;

// Stock brushes a SELECTOBJECT may name: white, light grey, grey, dark grey, black, null.
constexpr COLORREF kStockBrush[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
constexpr uint32_t kNullBrush = 5;

// Millimetre size of the fixed screen at 96 pixels per inch.
constexpr int32_t kScreenMmX = 508;
constexpr int32_t kScreenMmY = 286;

// A slot of the object table, or a copy of the selected one. A slot that is not live cannot be
// selected; a live brush that is not solid can be, and rectangles drawn with it then add nothing
// to the list.
struct Brush {
  bool live = false;
  bool solid = false;
  COLORREF color = 0;
};

}  // namespace

// Gives nullopt at the first malformed record, so a caller never gets a half-read list. A file
// that ends exactly after a record is accepted without an EOF record.
std::optional<ParsedEmf> ParseEmf(const uint8_t* data, size_t size, size_t maxRecords) {
  if (size < sizeof(ENHMETAHEADER)) return std::nullopt;
  ParsedEmf out;
  std::memcpy(&out.header, data, sizeof(ENHMETAHEADER));
  const ENHMETAHEADER& h = out.header;
  // nSize may exceed the struct, as longer headers exist, so the records start at nSize and not at
  // sizeof. Input beyond nBytes is tolerated and left out of byteLength.
  if (h.iType != EMR_HEADER || h.dSignature != kSignature || h.nSize < sizeof(ENHMETAHEADER) ||
      h.nSize % 4 || h.nBytes < h.nSize || h.nBytes > size)
    return std::nullopt;
  out.byteLength = h.nBytes;
  const size_t end = h.nBytes;

  // Slot 0 can be neither created nor deleted, so the table has at least that one entry even when
  // the header claims none.
  std::vector<Brush> handles(std::min<uint32_t>(std::max<uint32_t>(h.nHandles, 1), kMaxHandles));
  bool haveBrush = true;  // the default brush is the stock white one
  Brush current{true, true, 0xFFFFFF};
  DrawList& list = out.list;

  size_t pos = h.nSize;
  size_t records = 1;  // the header
  while (pos < end) {
    // The header and the EOF record both count: with maxRecords 3, one record fits between them.
    if (end - pos < 8 || ++records > maxRecords) return std::nullopt;
    ByteReader r(data + pos, end - pos);
    const uint32_t type = r.u32();
    const uint32_t recSize = r.u32();
    // The minimum of 8 also guarantees that `pos` advances, so the loop ends.
    if (recSize < 8 || recSize % 4 || recSize > end - pos) return std::nullopt;
    // Limited to this record's body, so a record too short for its fields cannot take them from
    // the next one.
    ByteReader p(data + pos + 8, recSize - 8);
    if (type == EMR_EOF) break;
    switch (type) {
      case EMR_SETWINDOWORGEX: {
        const int32_t x = p.i32(), y = p.i32();
        if (p.ok()) list.winOrgX = x, list.winOrgY = y;
        break;
      }
      case EMR_SETWINDOWEXTEX: {
        const int32_t x = p.i32(), y = p.i32();
        if (p.ok()) list.winExtX = x, list.winExtY = y, list.hasWindowExt = true;
        break;
      }
      case EMR_SETPIXELV: {
        DrawOp op;
        op.type = DrawOp::Type::SetPixel;
        // The origin in force now is subtracted, so a later origin change leaves this op alone.
        // With origin (10, 20), a pixel at (15, 25) is stored as (5, 5).
        op.x = p.i32() - list.winOrgX;
        op.y = p.i32() - list.winOrgY;
        op.color = p.u32() & 0x00FFFFFF;
        if (!p.ok()) return std::nullopt;
        list.ops.push_back(op);
        break;
      }
      case EMR_CREATEBRUSHINDIRECT: {
        const uint32_t ih = p.u32(), style = p.u32(), color = p.u32();
        if (!p.ok()) return std::nullopt;
        // Style 0 is the solid brush. An index outside the table is ignored, while an occupied
        // slot is simply overwritten.
        if (ih > 0 && ih < handles.size()) handles[ih] = Brush{true, style == 0, color & 0xFFFFFF};
        break;
      }
      case EMR_SELECTOBJECT: {
        const uint32_t ih = p.u32();
        if (!p.ok()) return std::nullopt;
        if (ih & kStockFlag) {
          const uint32_t stock = ih & ~kStockFlag;
          // Stock numbers past the null brush, such as pens and fonts, leave the current brush as
          // it was.
          if (stock < std::size(kStockBrush))
            current = Brush{true, true, kStockBrush[stock]};
          else if (stock == kNullBrush)
            current = Brush{true, false, 0};
        } else if (ih < handles.size() && handles[ih].live) {
          // Held as a copy, so deleting the slot later does not change what is selected. Pens and
          // other skipped objects never make a slot live, so selecting one keeps the brush.
          current = handles[ih];
        }
        haveBrush = current.live;
        break;
      }
      case EMR_DELETEOBJECT: {
        const uint32_t ih = p.u32();
        if (p.ok() && ih > 0 && ih < handles.size()) handles[ih] = Brush{};
        break;
      }
      case EMR_RECTANGLE: {
        const int32_t l = p.i32(), t = p.i32(), rt = p.i32(), b = p.i32();
        if (!p.ok()) return std::nullopt;
        if (haveBrush && current.solid) {
          DrawOp op;
          op.type = DrawOp::Type::FillRect;
          // The corners may come in either order: left 30 and right 10 give x 10 and cx 20. The
          // difference is taken in 64 bits because two int32 values can lie almost 2^32 apart.
          op.x = std::min(l, rt) - list.winOrgX;
          op.y = std::min(t, b) - list.winOrgY;
          op.cx = static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t{rt} - l), INT32_MAX));
          op.cy = static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t{b} - t), INT32_MAX));
          op.color = current.color;
          list.ops.push_back(op);
        }
        break;
      }
      case EMR_STRETCHDIBITS: {
        p.skip(16);  // rclBounds
        const int32_t xDest = p.i32(), yDest = p.i32();
        const int32_t xSrc = p.i32(), ySrc = p.i32(), cxSrc = p.i32(), cySrc = p.i32();
        const uint32_t offBmi = p.u32(), cbBmi = p.u32(), offBits = p.u32(), cbBits = p.u32();
        const uint32_t usage = p.u32(), rop = p.u32();
        const int32_t cxDest = p.i32(), cyDest = p.i32();
        if (!p.ok()) return std::nullopt;
        if (rop != SRCCOPY || usage != DIB_RGB_COLORS || cbBmi == 0) break;
        // The offsets count from the start of the record, including its type and size, hence `data
        // + pos` and not the body reader.
        auto dib = ReadRecordDib(data + pos, recSize, offBmi, cbBmi, offBits, cbBits);
        if (!dib) return std::nullopt;
        DrawOp op;
        op.type = DrawOp::Type::StretchDib;
        op.x = xDest - list.winOrgX;
        op.y = yDest - list.winOrgY;
        op.cx = cxDest, op.cy = cyDest;
        op.sx = xSrc, op.sy = ySrc, op.scx = cxSrc, op.scy = cySrc;
        // Shared, so copying an op into a recording does not copy the pixels.
        op.dib = std::make_shared<RecordDib>(std::move(*dib));
        list.ops.push_back(std::move(op));
        break;
      }
      default:
        break;  // outside the subset: skipped
    }
    pos += recSize;
  }
  return out;
}

std::vector<uint8_t> WriteEmf(const DrawList& list, const RECT* frame) {
  const std::optional<RECT> drawn = BoundsOf(list);
  // Bounds are inclusive, so a right edge below the left one marks an empty picture;
  // PlayEnhMetaFile tests for that.
  const RECT bounds = drawn.value_or(RECT{0, 0, -1, -1});
  RECT fr;
  if (frame) {
    fr = *frame;
  } else if (drawn) {
    // 64 bits are needed: the product passes the int32 range from about 42,300 pixels on.
    auto mmX = [](int64_t px) {
      return static_cast<int32_t>(px * 100 * kScreenMmX / kScreenWidth);
    };
    auto mmY = [](int64_t px) {
      return static_cast<int32_t>(px * 100 * kScreenMmY / kScreenHeight);
    };
    // The far edge is converted as the exclusive edge, one pixel further, and then made inclusive
    // again, so the frame covers the whole last pixel.
    fr = RECT{mmX(bounds.left), mmY(bounds.top), mmX(int64_t{bounds.right} + 1) - 1,
              mmY(int64_t{bounds.bottom} + 1) - 1};
  } else {
    fr = RECT{0, 0, -1, -1};
  }

  ByteWriter w;
  uint32_t records = 0;
  auto rect = [&w](const RECT& r) { w.i32(r.left), w.i32(r.top), w.i32(r.right), w.i32(r.bottom); };
  // Header.
  w.u32(EMR_HEADER), w.u32(sizeof(ENHMETAHEADER));
  rect(bounds);
  rect(fr);
  w.u32(kSignature), w.u32(0x10000);
  const size_t bytesAt = w.size();
  w.u32(0);  // nBytes, patched below
  const size_t recordsAt = w.size();
  w.u32(0);  // nRecords
  // Two handles: the reserved slot 0 and slot 1, which every filled rectangle reuses.
  w.u16(2), w.u16(0);
  w.u32(0), w.u32(0), w.u32(0);
  w.i32(kScreenWidth), w.i32(kScreenHeight), w.i32(kScreenMmX), w.i32(kScreenMmY);
  ++records;

  for (const DrawOp& op : list.ops) {
    switch (op.type) {
      case DrawOp::Type::SetPixel:
        w.u32(EMR_SETPIXELV), w.u32(20), w.i32(op.x), w.i32(op.y), w.u32(op.color);
        ++records;
        break;
      case DrawOp::Type::FillRect:
        // Five records: create the brush in slot 1, select it, draw, select stock white, delete.
        // White is selected before the delete so that slot 1 is not in use when it is freed for
        // the next rectangle.
        w.u32(EMR_CREATEBRUSHINDIRECT), w.u32(24), w.u32(1), w.u32(0), w.u32(op.color), w.u32(0);
        w.u32(EMR_SELECTOBJECT), w.u32(12), w.u32(1);
        w.u32(EMR_RECTANGLE), w.u32(24), w.i32(op.x), w.i32(op.y);
        w.i32(static_cast<int32_t>(int64_t{op.x} + op.cx)),
            w.i32(static_cast<int32_t>(int64_t{op.y} + op.cy));
        w.u32(EMR_SELECTOBJECT), w.u32(12), w.u32(kStockFlag);
        w.u32(EMR_DELETEOBJECT), w.u32(12), w.u32(1);
        records += 5;
        break;
      case DrawOp::Type::StretchDib: {
        const RecordDib& dib = *op.dib;
        const BITMAPINFOHEADER& bh = dib.info.bmiHeader;
        // Bytes after the 40-byte header: a colour table of 4 bytes per entry, where biClrUsed 0
        // means the full table (8 bits: 256 entries, 1024 bytes), or three 4-byte masks.
        size_t table = 0;
        if (bh.biBitCount <= 8)
          table = (bh.biClrUsed ? bh.biClrUsed : (1u << bh.biBitCount)) * 4;
        else if (bh.biCompression == BI_BITFIELDS)
          table = 12;
        // Bytes before the bitmap header: 8 for type and size, 16 bounds, 24 position and source,
        // 16 offsets and lengths, 8 usage and raster operation, 8 destination size.
        const uint32_t fixed = 80;
        const uint32_t cbBmi = static_cast<uint32_t>(40 + table);
        const uint32_t cbBits = static_cast<uint32_t>(dib.bits.size());
        // Only the pixel bytes can need padding. With 10 of them and no table the record is 80 +
        // 40 + 12 = 132 bytes, while cbBits stays 10.
        const uint32_t size = fixed + cbBmi + ((cbBits + 3) & ~3u);
        int64_t x0 = op.x, x1 = int64_t{op.x} + op.cx - 1, y0 = op.y,
                y1 = int64_t{op.y} + op.cy - 1;
        w.u32(EMR_STRETCHDIBITS), w.u32(size);
        w.i32(static_cast<int32_t>(std::min(x0, x1))),
            w.i32(static_cast<int32_t>(std::min(y0, y1)));
        w.i32(static_cast<int32_t>(std::max(x0, x1))),
            w.i32(static_cast<int32_t>(std::max(y0, y1)));
        w.i32(op.x), w.i32(op.y), w.i32(op.sx), w.i32(op.sy), w.i32(op.scx), w.i32(op.scy);
        w.u32(fixed), w.u32(cbBmi), w.u32(fixed + cbBmi), w.u32(cbBits);
        w.u32(DIB_RGB_COLORS), w.u32(SRCCOPY), w.i32(op.cx), w.i32(op.cy);
        // The copy's biSize is set to 40 to match the 40 bytes written and counted in cbBmi,
        // whatever the source header said.
        BITMAPINFOHEADER hdr = bh;
        hdr.biSize = 40;
        w.raw(reinterpret_cast<const uint8_t*>(&hdr), 40);
        w.raw(reinterpret_cast<const uint8_t*>(dib.info.bmiColors), table);
        w.raw(dib.bits.data(), dib.bits.size());
        w.pad4();
        ++records;
        break;
      }
    }
  }
  // EOF: no palette entries.
  w.u32(EMR_EOF), w.u32(20), w.u32(0), w.u32(16), w.u32(20);
  ++records;
  // Patched after the EOF record so that both totals include it.
  w.patch32(bytesAt, static_cast<uint32_t>(w.size()));
  w.patch32(recordsAt, records);
  return w.take();
}

}  // namespace lienzo::gdi::detail
