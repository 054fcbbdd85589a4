/*
 * Turns an icon or cursor file into one image, and that image into GDI bitmaps and an icon handle.
 * Each directory entry is measured from its payload's own header, and the best one is decoded
 * either as PNG or as a bitmap with an AND mask. Both ways fill the same IconImage: a colour
 * raster and a mask entry per pixel, set where the pixel is transparent. The bitmap step relies on
 * that pair to build a one-bit mask and an opaque colour bitmap, which the icon is then made from.
 */
#include "platform/runtime/picture/icon_decoder.h"

#include <cstring>

#include "platform/core/byte_reader.h"
#include "platform/core/error.h"
#include "platform/runtime/picture/dib_decoder.h"
#include "platform/runtime/picture/picture_background.h"
#include "platform/runtime/picture/png_decoder.h"
#include "platform/runtime/picture/section_raster.h"

namespace lienzo::rt::picture {

namespace {

[[noreturn]] void Fail() {
  Raise(err::kInvalidPicture);
}

struct Entry {
  // A view into the caller's file data, which must outlive the entry.
  ByteSpan payload;
  int64_t area = 0;
  int32_t bitsPixel = 0;
  uint16_t hotX = 0;
  uint16_t hotY = 0;
};

// The real size and depth of an entry, from its payload rather than the
// directory (whose bytes cannot say 256, and in cursors hold the hot spot).
bool Measure(Entry& e) {
  int32_t w = 0, h = 0, bpp = 0;
  if (PeekPngSize(e.payload, &w, &h, &bpp)) {
    e.area = int64_t{w} * h;
    e.bitsPixel = bpp;
    return true;
  }
  const ByteReader r(e.payload);
  uint32_t size = 0;
  int32_t dw = 0, dh = 0;
  uint16_t bits = 0;
  // The sizes lie at these offsets as 32-bit values only in headers of 40 bytes or more; the
  // 12-byte core header is laid out differently, so such an entry is passed over.
  if (!r.U32(0, &size) || size < 40 || !r.I32(4, &dw) || !r.I32(8, &dh) || !r.U16(14, &bits))
    return false;
  if (dw <= 0 || dh < 2) return false;
  // The stored height counts colour and mask rows together: 32 by 64 is a picture of 32 by 32,
  // area 1024.
  e.area = int64_t{dw} * (dh / 2);
  e.bitsPixel = bits;
  return true;
}

void DecodeDibEntry(ByteSpan dib, IconImage& out) {
  // The header's height covers the colour rows and the mask rows.
  const ByteReader r(dib);
  int32_t h2 = 0;
  if (!r.I32(8, &h2) || h2 < 2 || h2 % 2 != 0) Fail();
  std::optional<DibInfo> header = ParseDibHeader(dib, std::nullopt);
  // The mask's position is computed below from uncompressed row sizes, and its rows are read
  // bottom-up, so other layouts are refused.
  if (!header || header->topDown || header->compression != gdi::BI_RGB) Fail();
  DibInfo& info = *header;
  // Halved before decoding so that the mask rows are not taken for colour rows.
  info.height /= 2;
  info.alphaInFourthByte = info.bitCount == 32;
  const ByteSpan bits = dib.subspan(info.headerEnd);
  RequireDecoded(DecodeDibBits(info, bits, out.colour));
  const Raster& c = out.colour.raster();
  const size_t pixels = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
  out.mask.assign(pixels, 0);

  bool anyAlpha = false;
  if (info.bitCount == 32) {
    // Stops at the first nonzero alpha. If the decoded raster has none, the picture would be
    // wholly invisible, so the AND mask decides instead.
    for (int32_t y = 0; y < c.height && !anyAlpha; ++y)
      for (int32_t x = 0; x < c.width && !anyAlpha; ++x) anyAlpha = c.Row(y)[4 * x + 3] != 0;
  }
  // Only alpha 0 counts as masked; partial alpha stays in the raster. The AND mask is not read on
  // this path, so its rows may be missing.
  if (anyAlpha) {
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x)
        out.mask[static_cast<size_t>(y) * c.width + x] = c.Row(y)[4 * x + 3] == 0;
    return;
  }
  // No alpha: the AND mask follows the colour rows, bottom-up, one bit a pixel.
  const int64_t colourBytes = DibRowBytes(info.width, info.bitCount) * info.height;
  // Mask rows are padded to 32 bits like the colour rows: a width of 33 takes 8 bytes.
  const int64_t maskRow = DibRowBytes(info.width, 1);
  const ByteSpan andBits = bits.subspan(static_cast<size_t>(colourBytes));
  if (static_cast<int64_t>(andBits.size()) < maskRow * info.height) Fail();
  for (int32_t y = 0; y < c.height; ++y) {
    // For a height of 32, picture row 0 comes from stored mask row 31.
    const uint8_t* in = andBits.data() + (int64_t{c.height} - 1 - y) * maskRow;
    uint8_t* px = c.Row(y);
    for (int32_t x = 0; x < c.width; ++x, px += 4) {
      // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
      const bool transparent = (in[x >> 3] >> (7 - (x & 7))) & 1;
      out.mask[static_cast<size_t>(y) * c.width + x] = transparent;
      px[3] = transparent ? 0 : 255;
    }
  }
}

}  // namespace

// Type 1 is an icon and 2 a cursor. The whole directory must be present, 6 + 3 * 16 = 54 bytes for
// three entries; DecodeIconImage relies on this and does not check its directory reads again.
bool SniffIcon(ByteSpan data) {
  const ByteReader r(data);
  uint16_t reserved = 1, type = 0, count = 0;
  return r.U16(0, &reserved) && reserved == 0 && r.U16(2, &type) && (type == 1 || type == 2) &&
         r.U16(4, &count) && count > 0 && r.Has(6, size_t{count} * 16);
}

IconImage DecodeIconImage(ByteSpan data) {
  if (!SniffIcon(data)) Fail();
  const ByteReader r(data);
  uint16_t type = 0, count = 0;
  r.U16(2, &type);
  r.U16(4, &count);
  Entry best;
  bool found = false;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = 6 + size_t{i} * 16;
    Entry e;
    uint32_t bytes = 0, offset = 0;
    // Cursors keep the hot spot in these two words. Icons use them for other values, which are
    // dropped at the end in favour of the centre.
    r.U16(at + 4, &e.hotX);
    r.U16(at + 6, &e.hotY);
    r.U32(at + 8, &bytes);
    r.U32(at + 12, &offset);
    // An unusable entry is skipped rather than fatal, so one good image is enough.
    if (offset >= data.size()) continue;
    // Some writers overstate the size of the last image: take what is there.
    e.payload = data.subspan(offset, std::min<size_t>(bytes, data.size() - offset));
    if (!Measure(e)) continue;
    // The largest area wins, then the greater depth: 32 by 32 at 32 bits beats the same size at 8.
    // On a full tie the earlier entry stays.
    if (!found || e.area > best.area || (e.area == best.area && e.bitsPixel > best.bitsPixel)) {
      best = e;
      found = true;
    }
  }
  if (!found) Fail();

  IconImage out;
  out.isIcon = type == 1;
  if (SniffPng(best.payload)) {
    RequireDecoded(DecodePng(best.payload, out.colour));
    const Raster& c = out.colour.raster();
    out.mask.assign(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), 0);
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x)
        out.mask[static_cast<size_t>(y) * c.width + x] = c.Row(y)[4 * x + 3] == 0;
  } else {
    DecodeDibEntry(best.payload, out);
  }
  if (out.isIcon) {
    out.xHotspot = static_cast<uint32_t>(out.width() / 2);
    out.yHotspot = static_cast<uint32_t>(out.height() / 2);
  } else {
    out.xHotspot = best.hotX;
    out.yHotspot = best.hotY;
  }
  return out;
}

IconBitmaps MakeIconBitmaps(const IconImage& image) {
  const Raster& src = image.colour.raster();
  const int32_t w = src.width;
  const int32_t h = src.height;
  // Monochrome rows are padded to 16 bits; bit 1 (white) keeps the background.
  const size_t maskRow = (static_cast<size_t>(w) + 15) / 16 * 2;
  // A width of 16 takes 2 bytes here, against 4 in the file's mask rows, so those cannot be copied
  // across as they are.
  std::vector<uint8_t> maskBits(maskRow * static_cast<size_t>(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (image.mask[static_cast<size_t>(y) * w + x])
        maskBits[y * maskRow + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
  const gdi::HBITMAP mask = gdi::CreateBitmap(w, h, 1, 1, maskBits.data());

  IconBitmaps out(mask);  // deletes the mask if the colour bitmap fails
  if (mask == 0) Raise(err::kOutOfMemory);
  SectionRaster colour;
  const Raster dst = colour.Allocate(w, h);
  const uint8_t bgB = gdi::GetBValue(kPictureBackground);
  const uint8_t bgG = gdi::GetGValue(kPictureBackground);
  const uint8_t bgR = gdi::GetRValue(kPictureBackground);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = src.Row(y);
    uint8_t* o = dst.Row(y);
    for (int32_t x = 0; x < w; ++x, in += 4, o += 4) {
      // Drawing an icon ANDs the background with the mask and then XORs the colour in, so masked
      // pixels must be black to leave the background unchanged.
      if (image.mask[static_cast<size_t>(y) * w + x]) {
        o[0] = o[1] = o[2] = 0;
      } else {
        // One mask bit cannot express partial alpha, so such pixels are blended with the fixed
        // picture background.
        o[0] = ComposeChannel(in[0], in[3], bgB);
        o[1] = ComposeChannel(in[1], in[3], bgG);
        o[2] = ComposeChannel(in[2], in[3], bgR);
      }
      o[3] = 255;
    }
  }
  out.AdoptColour(colour.Release());
  return out;
}

gdi::HICON BuildIcon(const IconImage& image) {
  // Held in a local because `info` carries bare handles, which must stay valid until the icon has
  // been created.
  const IconBitmaps bitmaps = MakeIconBitmaps(image);
  const gdi::ICONINFO info{image.isIcon ? 1 : 0, image.xHotspot, image.yHotspot, bitmaps.mask(),
                           bitmaps.colour()};
  const gdi::HICON icon = gdi::CreateIconIndirect(&info);
  if (icon == 0) Raise(err::kInvalidPicture);
  return icon;
}

}  // namespace lienzo::rt::picture
