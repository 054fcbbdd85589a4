#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

#include "platform/gdi/metafile/byte_writer.h"
#include "platform/gdi/metafile/metafile_formats.h"

namespace lienzo::gdi::detail {
namespace {

// Record functions of the supported subset.
constexpr uint16_t META_EOF = 0x0000;
constexpr uint16_t META_SETWINDOWORG = 0x020B;
constexpr uint16_t META_SETWINDOWEXT = 0x020C;
constexpr uint16_t META_SETPIXEL = 0x041F;
constexpr uint16_t META_RECTANGLE = 0x041B;
constexpr uint16_t META_STRETCHDIB = 0x0F43;
constexpr uint16_t META_DIBSTRETCHBLT = 0x0B41;
constexpr uint16_t META_DIBBITBLT = 0x0940;
constexpr uint16_t META_CREATEBRUSHINDIRECT = 0x02FC;
constexpr uint16_t META_SELECTOBJECT = 0x012D;
constexpr uint16_t META_DELETEOBJECT = 0x01F0;
// Other records that create an object and so take a slot of the table.
constexpr uint16_t kOtherCreators[] = {0x02FA /*pen*/,         0x02FB /*font*/,
                                       0x00F7 /*palette*/,     0x06FF /*region*/,
                                       0x0142 /*dib pattern*/, 0x01F9 /*pattern*/};

struct WmfObject {
  bool used = false;
  bool solidBrush = false;
  bool nullBrush = false;
  COLORREF color = 0;
};

// The object table. A new object takes the lowest free slot, as players do;
// the free slots are kept in a heap beside the table, so taking and freeing
// one costs a logarithm of the table rather than a walk over it (a file of a
// million objects that are never deleted made that walk quadratic). Slots
// past the declared count are added as needed, up to kMaxWmfObjects.
class ObjectTable {
 public:
  explicit ObjectTable(uint16_t declared) : slots_(declared) {}

  // The slot for a new object; nullptr when the table is full.
  WmfObject* Take() {
    size_t index;
    if (!freed_.empty()) {
      index = freed_.top();
      freed_.pop();
    } else if (fresh_ < slots_.size()) {
      index = fresh_++;
    } else if (slots_.size() < kMaxWmfObjects) {
      slots_.emplace_back();  // tolerate an undercounted table
      index = fresh_++;
    } else {
      return nullptr;
    }
    slots_[index].used = true;
    return &slots_[index];
  }

  WmfObject* At(size_t index) {
    return index < slots_.size() && slots_[index].used ? &slots_[index] : nullptr;
  }

  void Free(size_t index) {
    if (index >= slots_.size() || !slots_[index].used) return;
    slots_[index] = WmfObject{};
    freed_.push(index);
  }

 private:
  std::vector<WmfObject> slots_;
  // Slots below fresh_ that were freed; every slot from fresh_ on is free.
  std::priority_queue<size_t, std::vector<size_t>, std::greater<>> freed_;
  size_t fresh_ = 0;
};

// A packed DIB (header, table, bits) starting at `offset` and running to `end`.
std::optional<RecordDib> PackedDib(const uint8_t* data, size_t offset, size_t end) {
  if (end < offset + 40) return std::nullopt;
  ByteReader r(data + offset, end - offset);
  const uint32_t hsize = r.u32();
  r.skip(10);
  const uint16_t bpp = r.u16();
  const uint32_t compression = r.u32();
  r.skip(12);
  const uint32_t clrUsed = r.u32();
  if (!r.ok() || hsize < 40 || hsize > end - offset) return std::nullopt;
  size_t table = 0;
  if (bpp <= 8)
    table = (clrUsed && clrUsed <= (1u << bpp) ? clrUsed : (1u << bpp)) * 4;
  else if (compression == BI_BITFIELDS)
    table = 12;
  const size_t bmiSize = hsize + table;
  if (bmiSize > end - offset) return std::nullopt;
  return ReadRecordDib(data, end, offset, bmiSize, offset + bmiSize, end - offset - bmiSize);
}

}  // namespace

std::optional<DrawList> ParseWmf(const uint8_t* data, size_t size, size_t* byteLength) {
  ByteReader h(data, size);
  const uint16_t type = h.u16();
  const uint16_t headerWords = h.u16();
  const uint16_t version = h.u16();
  const uint32_t sizeWords = h.u32();
  const uint16_t objects = h.u16();
  h.u32();  // largest record
  h.u16();  // unused
  if (!h.ok() || (type != 1 && type != 2) || headerWords != 9 ||
      (version != 0x0100 && version != 0x0300))
    return std::nullopt;
  const uint64_t declared = static_cast<uint64_t>(sizeWords) * 2;
  if (declared < 18 || declared > size) return std::nullopt;
  const size_t end = static_cast<size_t>(declared);
  if (byteLength) *byteLength = end;

  DrawList list;
  ObjectTable table(objects);
  // The selected brush, by slot: the table may grow and move its slots.
  size_t brushIndex = SIZE_MAX;

  size_t pos = 18;
  size_t records = 0;
  while (pos < end) {
    if (end - pos < 6 || ++records > kMaxMetafileRecords) return std::nullopt;
    ByteReader r(data + pos, end - pos);
    const uint64_t recBytes = static_cast<uint64_t>(r.u32()) * 2;
    const uint16_t fn = r.u16();
    if (recBytes < 6 || recBytes > end - pos) return std::nullopt;
    ByteReader p(data + pos + 6, static_cast<size_t>(recBytes) - 6);
    const size_t recEnd = pos + static_cast<size_t>(recBytes);
    if (fn == META_EOF) break;

    switch (fn) {
      case META_SETWINDOWORG: {
        const int16_t y = p.i16(), x = p.i16();
        if (p.ok()) list.winOrgX = x, list.winOrgY = y;
        break;
      }
      case META_SETWINDOWEXT: {
        const int16_t y = p.i16(), x = p.i16();
        if (p.ok()) list.winExtX = x, list.winExtY = y, list.hasWindowExt = true;
        break;
      }
      case META_SETPIXEL: {
        const COLORREF c = p.u32() & 0x00FFFFFF;
        const int16_t y = p.i16(), x = p.i16();
        if (!p.ok()) return std::nullopt;
        DrawOp op;
        op.type = DrawOp::Type::SetPixel;
        op.x = x - list.winOrgX;
        op.y = y - list.winOrgY;
        op.color = c;
        list.ops.push_back(op);
        break;
      }
      case META_RECTANGLE: {
        const int16_t b = p.i16(), rt = p.i16(), t = p.i16(), l = p.i16();
        if (!p.ok()) return std::nullopt;
        const WmfObject* brush = brushIndex != SIZE_MAX ? table.At(brushIndex) : nullptr;
        if (brush && brush->solidBrush) {
          DrawOp op;
          op.type = DrawOp::Type::FillRect;
          op.x = std::min(l, rt) - list.winOrgX;
          op.y = std::min(t, b) - list.winOrgY;
          op.cx = std::abs(rt - l);
          op.cy = std::abs(b - t);
          op.color = brush->color;
          list.ops.push_back(op);
        }
        break;
      }
      case META_STRETCHDIB:
      case META_DIBSTRETCHBLT:
      case META_DIBBITBLT: {
        const uint32_t rop = p.u32();
        uint16_t usage = 0;
        if (fn == META_STRETCHDIB) usage = p.u16();
        int16_t sh, sw, sy, sx, dh, dw, dy, dx;
        if (fn == META_DIBBITBLT) {
          sy = p.i16(), sx = p.i16();
          dh = p.i16(), dw = p.i16();
          dy = p.i16(), dx = p.i16();
          sh = dh, sw = dw;
        } else {
          sh = p.i16(), sw = p.i16(), sy = p.i16(), sx = p.i16();
          dh = p.i16(), dw = p.i16(), dy = p.i16(), dx = p.i16();
        }
        if (!p.ok()) return std::nullopt;
        // The forms without a bitmap (a pattern fill) and other raster
        // operations or palette-index tables are outside the subset.
        if (rop != SRCCOPY || usage != DIB_RGB_COLORS) break;
        const size_t dibAt = pos + 6 + p.pos();
        if (recEnd - dibAt < 40) break;
        auto dib = PackedDib(data, dibAt, recEnd);
        if (!dib) return std::nullopt;
        DrawOp op;
        op.type = DrawOp::Type::StretchDib;
        op.x = dx - list.winOrgX;
        op.y = dy - list.winOrgY;
        op.cx = dw;
        op.cy = dh;
        op.sx = sx, op.sy = sy, op.scx = sw, op.scy = sh;
        op.dib = std::make_shared<RecordDib>(std::move(*dib));
        list.ops.push_back(std::move(op));
        break;
      }
      case META_CREATEBRUSHINDIRECT: {
        const uint16_t style = p.u16();
        const COLORREF c = p.u32() & 0x00FFFFFF;
        WmfObject* o = table.Take();
        if (o == nullptr) return std::nullopt;
        *o = WmfObject{true, style == 0, style == 1, c};
        break;
      }
      case META_SELECTOBJECT: {
        const uint16_t i = p.u16();
        const WmfObject* o = p.ok() ? table.At(i) : nullptr;
        if (o && (o->solidBrush || o->nullBrush)) brushIndex = i;
        break;
      }
      case META_DELETEOBJECT: {
        const uint16_t i = p.u16();
        if (p.ok()) {
          table.Free(i);
          if (i == brushIndex) brushIndex = SIZE_MAX;
        }
        break;
      }
      default:
        for (uint16_t creator : kOtherCreators)
          if (fn == creator && table.Take() == nullptr) return std::nullopt;
        break;
    }
    pos = recEnd;
  }
  return list;
}

}  // namespace lienzo::gdi::detail
