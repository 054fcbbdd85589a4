/*
 * Turns a device-independent bitmap, from its header on, into BGRA pixels. ParseDibHeader reads
 * the header, masks and colour table into a DibInfo and refuses combinations the decoders do not
 * handle, so the code after it relies on that result without checking again. DecodeDibBits then
 * takes one of three paths: run-length data, plain rows pushed one at a time into a sink, or a
 * whole raster where alpha may have to be looked at afterwards. StreamDibRows serves callers that
 * fetch the stored rows themselves. Stored rows are handled in file order, and the row order given
 * to the sink or RowWriter puts them the right way up.
 */
#include "platform/runtime/picture/dib_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/core/byte_reader.h"
#include "platform/gdi/gdi.h"

namespace lienzo::rt::picture {

namespace {

// Bit fields with a fourth mask for alpha. ParseDibHeader folds it into BI_BITFIELDS before
// ValidCombination runs, which would otherwise refuse it, so the decoders have one bit-field case.
constexpr uint32_t kAlphaBitfields = 6;

bool ValidCombination(uint16_t bits, uint32_t compression) {
  switch (compression) {
    case gdi::BI_RGB:
      return gdi::ValidDepth(bits);
    case gdi::BI_RLE8:
      return bits == 8;
    case gdi::BI_RLE4:
      return bits == 4;
    case gdi::BI_BITFIELDS:
      return bits == 16 || bits == 32;
    default:
      return false;
  }
}

// One channel of a bit-field pixel, scaled to 8 bits with rounding.
struct Channel {
  // The shift brings the mask's lowest bit to bit 0 and max is the largest value the channel can
  // then hold. A zero mask means the channel is absent and keeps max at 0, so Get must return
  // before it divides.
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  uint8_t Get(uint32_t pixel, uint8_t absent) const {
    if (mask == 0) return absent;
    // 64 bits, as a mask of up to 32 bits times 255 overflows 32. With mask 0x7C00, max is 31 and
    // a stored 16 gives (4080 + 15) / 31 = 132.
    const uint64_t v = (pixel & mask) >> shift;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

// A colour index's pixel: black beyond the table.
void IndexColour(const DibInfo& info, uint8_t* out, uint32_t index) {
  if (index < info.paletteCount) {
    std::memcpy(out, info.palette[index].data(), 4);
  } else {
    out[0] = out[1] = out[2] = 0;
    out[3] = 255;
  }
}

// Holds references only: the DibInfo and the Raster must outlive it.
class RowWriter {
 public:
  RowWriter(const DibInfo& info, const Raster& r) : info_(info), r_(r) {}
  // The raster row of the `line`-th row as stored.
  uint8_t* Line(int64_t line) const {
    return r_.Row(static_cast<int32_t>(info_.topDown ? line : info_.height - 1 - line));
  }
  void Index(uint8_t* out, uint32_t index) const { IndexColour(info_, out, index); }

 private:
  const DibInfo& info_;
  const Raster& r_;
};

// One stored row of uncompressed bits into BGRA pixels.
class LineDecoder {
 public:
  explicit LineDecoder(const DibInfo& info)
      : info_(info),
        red_(info.masks[0]),
        green_(info.masks[1]),
        blue_(info.masks[2]),
        alpha_(info.masks[3]) {}
  void Index(uint8_t* out, uint32_t index) const { IndexColour(info_, out, index); }
  // Reads one full stored row and writes 4 * width bytes with no bounds checks; callers make sure
  // beforehand that the row is complete.
  void Decode(const uint8_t* in, uint8_t* out) const {
    for (int32_t x = 0; x < info_.width; ++x, out += 4) {
      switch (info_.bitCount) {
        case 1:
          // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
          Index(out, (in[x >> 3] >> (7 - (x & 7))) & 1);
          break;
        case 4:
          // The high nibble comes first: x = 2 is the high half of byte 1 and x = 3 its low half.
          Index(out, (in[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
          break;
        case 8:
          Index(out, in[x]);
          break;
        case 16: {
          const uint32_t p = in[2 * x] | uint32_t{in[2 * x + 1]} << 8;
          out[0] = blue_.Get(p, 0);
          out[1] = green_.Get(p, 0);
          out[2] = red_.Get(p, 0);
          out[3] = alpha_.Get(p, 255);
          break;
        }
        case 24:
          out[0] = in[3 * x];
          out[1] = in[3 * x + 1];
          out[2] = in[3 * x + 2];
          out[3] = 255;
          break;
        default: {
          const uint8_t* q = in + 4 * static_cast<size_t>(x);
          // Without bit fields the bytes are already blue, green, red. The fourth counts as alpha
          // only when alphaInFourthByte says so; otherwise its content is ignored and the pixel is
          // opaque.
          if (info_.compression == gdi::BI_BITFIELDS) {
            const uint32_t p =
                q[0] | uint32_t{q[1]} << 8 | uint32_t{q[2]} << 16 | uint32_t{q[3]} << 24;
            out[0] = blue_.Get(p, 0);
            out[1] = green_.Get(p, 0);
            out[2] = red_.Get(p, 0);
            out[3] = alpha_.Get(p, 255);
          } else {
            out[0] = q[0];
            out[1] = q[1];
            out[2] = q[2];
            out[3] = info_.alphaInFourthByte ? q[3] : 255;
          }
        }
      }
    }
  }

 private:
  const DibInfo& info_;
  const Channel red_, green_, blue_, alpha_;
};

bool DecodeUncompressed(const DibInfo& info, ByteSpan bits, const Raster& r) {
  // This one check keeps every row read in the loop below inside `bits`.
  if (!DibBitsComplete(info, bits.size())) return false;
  const int64_t rowBytes = DibRowBytes(info.width, info.bitCount);
  const RowWriter rows(info, r);
  const LineDecoder decoder(info);
  for (int64_t line = 0; line < info.height; ++line)
    decoder.Decode(bits.data() + line * rowBytes, rows.Line(line));
  return true;
}

// Where run-length rows go: lines handed out in increasing order, each filled
// with colour 0, the colour of the pixels the data skips.
class RunLengthLines {
 public:
  virtual uint8_t* Line(int64_t line) = 0;

 protected:
  // Protected and not virtual: the implementations live on the stack and are never deleted through
  // this base.
  ~RunLengthLines() = default;
};

// Into a whole raster, filled with colour 0 beforehand.
class RasterLines final : public RunLengthLines {
 public:
  RasterLines(const DibInfo& info, const Raster& r, uint32_t colour0) : rows_(info, r) {
    for (int64_t line = 0; line < info.height; ++line) {
      uint8_t* out = rows_.Line(line);
      for (int32_t x = 0; x < info.width; ++x)
        std::memcpy(out + 4 * static_cast<size_t>(x), &colour0, 4);
    }
  }
  uint8_t* Line(int64_t line) override { return rows_.Line(line); }

 private:
  const RowWriter rows_;
};

// Into a row sink: a line is pushed once the data moves past it, the lines
// it jumps over and those after its end pushed in colour 0.
class StreamedLines final : public RunLengthLines {
 public:
  StreamedLines(const DibInfo& info, RowSink& sink, uint32_t colour0)
      : info_(info), sink_(sink), colour0_(colour0) {}
  uint8_t* Line(int64_t line) override {
    while (next_ < line) PushNext();
    if (!open_) Open();
    return sink_.Row();
  }
  // Call once the data has ended well: it brings the sink to exactly `height` rows, however early
  // the end-of-bitmap escape came.
  void Finish() {
    while (next_ < info_.height) PushNext();
  }

 private:
  // Fills the row before any pixel is put, since the data may skip any part of it.
  void Open() {
    uint8_t* out = sink_.Row();
    for (int32_t x = 0; x < info_.width; ++x)
      std::memcpy(out + 4 * static_cast<size_t>(x), &colour0_, 4);
    open_ = true;
  }
  void PushNext() {
    if (!open_) Open();
    sink_.Push();
    open_ = false;
    ++next_;
  }
  const DibInfo& info_;
  RowSink& sink_;
  uint32_t colour0_;
  // The first line not pushed yet. open_ tells whether that line is already filled, so that
  // PushNext does not wipe pixels drawn on it.
  int64_t next_ = 0;
  bool open_ = false;
};

// RLE8 and RLE4: runs, absolute runs and the end-of-line, end-of-bitmap and
// delta escapes. Lines only ever move down. Every step consumes input, so the
// loop ends with the data.
bool DecodeRunLength(const DibInfo& info, ByteSpan bits, const std::array<uint32_t, 256>& colours,
                     RunLengthLines& lines) {
  const bool four = info.compression == gdi::BI_RLE4;
  int64_t x = 0, line = 0;
  size_t pos = 0;
  uint8_t* row = lines.Line(0);
  // Pixels past the right edge are dropped, not wrapped to the next line.
  auto put = [&](uint32_t index) {
    if (row != nullptr && x < info.width) std::memcpy(row + 4 * x, &colours[index & 0xFF], 4);
    ++x;
  };
  auto moveTo = [&](int64_t newLine) {
    if (newLine == line) return;
    line = newLine;
    row = line < info.height ? lines.Line(line) : nullptr;
  };
  for (;;) {
    // Each advance of pos is checked against the bytes left, so pos never passes the size and this
    // unsigned subtraction cannot wrap.
    if (bits.size() - pos < 2) return false;  // no end-of-bitmap escape: cut short
    const uint8_t count = bits[pos];
    const uint8_t value = bits[pos + 1];
    pos += 2;
    if (count > 0) {
      // RLE4 alternates the two nibbles, high first: count 5 with value 0x12 draws 1, 2, 1, 2, 1.
      for (int i = 0; i < count && x < info.width; ++i)
        put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      moveTo(line + 1);
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      if (bits.size() - pos < 2) return false;
      x += bits[pos];
      moveTo(line + bits[pos + 1]);
      pos += 2;
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      // Five RLE4 pixels take 3 bytes, padded to 4; five RLE8 pixels take 5, padded to 6.
      const size_t bytes = four ? (value + 1u) / 2 : value;
      const size_t padded = (bytes + 1) & ~size_t{1};
      if (bits.size() - pos < padded) return false;
      for (int i = 0; i < value && x < info.width; ++i) {
        const uint8_t b = bits[pos + (four ? i / 2 : i)];
        put(four ? ((i & 1) ? b & 0x0F : b >> 4) : b);
      }
      // Skips the whole run even when the right edge stopped the drawing early, or the next escape
      // would be read from pixel data.
      pos += padded;
    }
    if (line >= info.height) return true;  // everything below the picture is ignored
  }
}

// Pixels as whole words, straight from the colour index.
std::array<uint32_t, 256> IndexColours(const DibInfo& info) {
  std::array<uint32_t, 256> colours{};
  // Written as bytes in memory order, so copying a word out gives blue, green, red, alpha on any
  // byte order.
  for (uint32_t i = 0; i < 256; ++i) IndexColour(info, reinterpret_cast<uint8_t*>(&colours[i]), i);
  return colours;
}

}  // namespace

// tableLimit, when given, is the offset in `dib` the colour table may not run past. On return
// headerEnd lies behind the header, any masks that follow it and the colour table that was read or
// skipped.
std::optional<DibInfo> ParseDibHeader(ByteSpan dib, std::optional<size_t> tableLimit) {
  const ByteReader r(dib);
  DibInfo info;
  uint32_t size = 0;
  if (!r.U32(0, &size)) return std::nullopt;
  uint32_t clrUsed = 0;
  size_t entryBytes = 4;
  // 64 bits, so that negating the lowest 32-bit height does not overflow; the result is then
  // refused as above INT32_MAX.
  int64_t height = 0;
  if (size == 12) {  // OS/2 core header: 16-bit sizes, RGB triples
    uint16_t w = 0, h = 0;
    if (!r.U16(4, &w) || !r.U16(6, &h) || !r.U16(10, &info.bitCount)) return std::nullopt;
    info.width = w;
    height = h;
    entryBytes = 3;
    if (info.bitCount == 16 || info.bitCount == 32) return std::nullopt;
  } else if (size == 40 || size == 52 || size == 56 || size == 108 || size == 124) {
    int32_t w = 0, h = 0;
    if (!r.I32(4, &w) || !r.I32(8, &h) || !r.U16(14, &info.bitCount) ||
        !r.U32(16, &info.compression) || !r.U32(32, &clrUsed))
      return std::nullopt;
    info.width = w;
    height = h;
  } else {
    return std::nullopt;
  }
  // The whole header is present from here on, which is why the mask reads inside the longer
  // headers go unchecked below.
  if (!r.Has(0, size)) return std::nullopt;
  info.headerEnd = size;
  if (height < 0) {
    info.topDown = true;
    height = -height;
  }
  if (info.width <= 0 || height <= 0 || height > INT32_MAX) return std::nullopt;
  info.height = static_cast<int32_t>(height);

  if (info.compression == kAlphaBitfields || info.compression == gdi::BI_BITFIELDS) {
    const bool withAlpha = info.compression == kAlphaBitfields;
    info.compression = gdi::BI_BITFIELDS;
    if (size == 40) {  // the masks follow the header
      const size_t n = withAlpha ? 4 : 3;
      for (size_t i = 0; i < n; ++i)
        if (!r.U32(40 + 4 * i, &info.masks[i])) return std::nullopt;
      info.headerEnd += 4 * n;
    } else {
      // Headers of 52 bytes and more hold the masks themselves, so headerEnd does not move. Alpha
      // has a place only from 56 bytes on; in a 52-byte header its mask stays unread.
      for (size_t i = 0; i < 3; ++i) r.U32(40 + 4 * i, &info.masks[i]);
      if (size >= 56) r.U32(52, &info.masks[3]);
    }
  } else if (info.bitCount == 16) {
    // 16-bit pixels without declared masks are 5-5-5; the zero alpha mask makes them opaque.
    info.masks = {0x7C00, 0x03E0, 0x001F, 0};
  }
  if (!ValidCombination(info.bitCount, info.compression)) return std::nullopt;
  CheckRasterSize(info.width, info.height);

  if (info.bitCount <= 8) {
    const uint32_t full = 1u << info.bitCount;
    // No count, or one larger than the depth can index, means a full table: 16 entries for 4 bits.
    uint32_t count = clrUsed == 0 || clrUsed > full ? full : clrUsed;
    // A table that would run into the limit is shortened. With headerEnd 40, a limit of 72 and
    // 4-byte entries, 8 are read, and indexes from 8 up draw black.
    if (tableLimit && *tableLimit >= info.headerEnd) {
      count = static_cast<uint32_t>(
          std::min<size_t>(count, (*tableLimit - info.headerEnd) / entryBytes));
    }
    if (!r.Has(info.headerEnd, count * entryBytes)) return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = dib.data() + info.headerEnd + i * entryBytes;
      info.palette[i] = {e[0], e[1], e[2], 255};
    }
    info.paletteCount = count;
    info.headerEnd += count * entryBytes;
  } else if (clrUsed > 0 && !tableLimit) {
    // A colour table for palette devices; skipped when no offset says where the bits are.
    if (clrUsed > 256 || !r.Has(info.headerEnd, clrUsed * entryBytes)) return std::nullopt;
    info.headerEnd += clrUsed * entryBytes;
  }
  return info;
}

// Whether rows can leave as soon as they are decoded. With alpha the answer is no: DecodeDibBits
// may rewrite it after seeing the last row. Run-length data is answered no as well, having its own
// way of streaming.
bool DibRowsStream(const DibInfo& info) {
  const bool plain = info.compression != gdi::BI_RLE8 && info.compression != gdi::BI_RLE4;
  return plain && info.masks[3] == 0 && !info.alphaInFourthByte;
}

RowOrder DibRowOrder(const DibInfo& info) {
  return info.topDown ? RowOrder::kTopDown : RowOrder::kBottomUp;
}

bool DibBitsComplete(const DibInfo& info, uint64_t bitsBytes) {
  return static_cast<uint64_t>(DibRowBytes(info.width, info.bitCount) * info.height) <= bitsBytes;
}

// Reports the picture as having no alpha, so it is meant for those DibRowsStream accepts. Rows are
// pushed as stored, so the sink must expect DibRowOrder. A failed read ends it with the earlier
// rows already pushed.
DecodeResult StreamDibRows(const DibInfo& info, const std::function<bool(uint8_t*)>& readRow,
                           RowSink& rows) {
  std::vector<uint8_t> stored(static_cast<size_t>(DibRowBytes(info.width, info.bitCount)));
  const LineDecoder decoder(info);
  for (int64_t line = 0; line < info.height; ++line) {
    if (!readRow(stored.data())) return Incomplete();
    decoder.Decode(stored.data(), rows.Row());
    rows.Push();
  }
  return Decoded(false);
}

DecodeResult DecodeDibBits(const DibInfo& info, ByteSpan bits, RasterSink& sink) {
  const bool runLength = info.compression == gdi::BI_RLE8 || info.compression == gdi::BI_RLE4;
  if (runLength) {
    const std::array<uint32_t, 256> colours = IndexColours(info);
    // Run-length lines only move down, so they may go one at a time too.
    if (RowSink* stream = sink.StreamRows(info.width, info.height, DibRowOrder(info), false)) {
      // colours[0] is what skipped pixels show. Data cut short is reported as incomplete even
      // though some rows may already have been pushed.
      StreamedLines lines(info, *stream, colours[0]);
      if (!DecodeRunLength(info, bits, colours, lines)) return Incomplete();
      lines.Finish();
      return Decoded(false);
    }
    const Raster r = sink.Allocate(info.width, info.height);
    RasterLines lines(info, r, colours[0]);
    return DecodeRunLength(info, bits, colours, lines) ? Decoded(false) : Incomplete();
  }
  // Plain rows in the order they are stored may go one at a time.
  if (DibRowsStream(info)) {
    // Checked before the sink is asked for anything, so a picture that is too short pushes no
    // rows.
    if (!DibBitsComplete(info, bits.size())) return Incomplete();
    if (RowSink* stream = sink.StreamRows(info.width, info.height, DibRowOrder(info), false)) {
      const int64_t rowBytes = DibRowBytes(info.width, info.bitCount);
      const LineDecoder decoder(info);
      for (int64_t line = 0; line < info.height; ++line) {
        decoder.Decode(bits.data() + line * rowBytes, stream->Row());
        stream->Push();
      }
      return Decoded(false);
    }
  }
  // Reached by pictures with alpha, and by plain ones whose sink does not take rows.
  const Raster r = sink.Allocate(info.width, info.height);
  if (!DecodeUncompressed(info, bits, r)) return Incomplete();
  if (info.alphaInFourthByte) return Decoded(true);
  if (info.masks[3] == 0) return Decoded(false);
  // Some writers declare an alpha mask and leave every alpha bit clear; such a
  // picture is meant opaque, not invisible.
  for (int32_t y = 0; y < r.height; ++y)
    for (int32_t x = 0; x < r.width; ++x)
      if (r.Row(y)[4 * x + 3] != 0) return Decoded(true);
  // Every alpha was 0, so all are set to 255 and the result is reported as having no alpha. A
  // single nonzero alpha anywhere keeps the declared values.
  for (int32_t y = 0; y < r.height; ++y)
    for (int32_t x = 0; x < r.width; ++x) r.Row(y)[4 * x + 3] = 255;
  return Decoded(false);
}

}  // namespace lienzo::rt::picture
