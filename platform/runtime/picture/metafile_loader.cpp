/*
 * Recognises Windows metafiles by their header fields and turns them into picture objects that
 * hold a metafile handle, not pixels. Each loader runs its own sniff first, then has the drawing
 * layer parse the bytes into a handle. That handle is wrapped together with the call that deletes
 * it. For the older format, the extents in pixels are worked out as well.
 */
#include "platform/runtime/picture/metafile_loader.h"

#include <cstdlib>

#include "platform/core/byte_reader.h"
#include "platform/core/error.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/metafile/metafile_ext.h"
#include "platform/runtime/picture/section_raster.h"

namespace lienzo::rt::picture {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableBytes = 22;
constexpr size_t kMetaHeaderBytes = 18;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr int64_t kPixelsPerInch = 96;

// XORs the ten 16-bit words in bytes 0 to 19 and compares the result with the word stored at byte
// 20.
bool PlaceableChecksumOk(const ByteReader& r) {
  uint16_t sum = 0;
  for (size_t i = 0; i < 10; ++i) {
    uint16_t w = 0;
    if (!r.U16(2 * i, &w)) return false;
    sum ^= w;
  }
  uint16_t stored = 0;
  return r.U16(20, &stored) && stored == sum;
}

bool MetaHeaderOk(const ByteReader& r, size_t at) {
  uint16_t type = 0, words = 0, version = 0;
  return r.Has(at, kMetaHeaderBytes) && r.U16(at, &type) && (type == 1 || type == 2) &&
         r.U16(at + 2, &words) && words == 9 && r.U16(at + 4, &version) &&
         (version == 0x0100 || version == 0x0300);
}

bool IsPlaceable(const ByteReader& r) {
  uint32_t key = 0;
  return r.U32(0, &key) && key == kPlaceableKey;
}

}  // namespace

bool SniffWmf(ByteSpan data) {
  const ByteReader r(data);
  // Once the key matches, there is no second try as a plain header: a wrong checksum rejects the
  // data.
  if (IsPlaceable(r)) return PlaceableChecksumOk(r) && MetaHeaderOk(r, kPlaceableBytes);
  return MetaHeaderOk(r, 0);
}

bool SniffEmf(ByteSpan data) {
  const ByteReader r(data);
  uint32_t type = 0, size = 0, signature = 0;
  return r.U32(0, &type) && type == 1 && r.U32(4, &size) && size >= 88 && r.U32(40, &signature) &&
         signature == kEmfSignature;
}

ole::PicturePtr LoadWmf(ByteSpan data) {
  if (!SniffWmf(data)) Raise(err::kInvalidPicture);
  const ByteReader r(data);
  const bool placeable = IsPlaceable(r);
  // The sniff above found a whole metafile header after the placeable one, so cutting off 22 bytes
  // stays within the data.
  const ByteSpan body = placeable ? data.subspan(kPlaceableBytes) : data;
  const gdi::HMETAFILE wmf =
      gdi::SetMetaFileBitsEx(static_cast<uint32_t>(body.size()), body.data());
  if (wmf == 0) Raise(err::kInvalidPicture);

  int32_t xExt = 0, yExt = 0;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  uint16_t inch = 0;
  // A zero inch cannot be divided by, so such a header takes the drawn bounds too. The box may be
  // flipped, hence the absolute difference; adding half of inch rounds to nearest: 1000 units at
  // 1440 per inch give (96000 + 720) / 1440 = 67 pixels.
  if (placeable && r.I16(6, &left) && r.I16(8, &top) && r.I16(10, &right) && r.I16(12, &bottom) &&
      r.U16(14, &inch) && inch != 0) {
    xExt =
        static_cast<int32_t>((std::abs(int64_t{right} - left) * kPixelsPerInch + inch / 2) / inch);
    yExt =
        static_cast<int32_t>((std::abs(int64_t{bottom} - top) * kPixelsPerInch + inch / 2) / inch);
  } else {
    // No box given: where the drawing ends, as the metafile's enhanced form
    // would give it, read from the metafile parsed above rather than from a
    // second parse and a conversion. A metafile that draws nothing has the
    // empty bounds rectangle of that form, right and bottom edges -1.
    gdi::RECT drawn{0, 0, -1, -1};
    gdi::GetMetaFileDrawnBounds(wmf, &drawn);
    xExt = drawn.right;
    yExt = drawn.bottom;
  }
  ole::PICTDESC desc;
  desc.cbSizeofstruct = 20;
  desc.picType = ole::PICTYPE_METAFILE;
  desc.handle = wmf;
  desc.field4 = xExt;
  desc.field5 = yExt;
  return WrapOwnedHandle(desc, [](gdi::HANDLE h) { return gdi::DeleteMetaFile(h) != 0; });
}

ole::PicturePtr LoadEmf(ByteSpan data) {
  if (!SniffEmf(data)) Raise(err::kInvalidPicture);
  const gdi::HENHMETAFILE emf =
      gdi::SetEnhMetaFileBits(static_cast<uint32_t>(data.size()), data.data());
  if (emf == 0) Raise(err::kInvalidPicture);
  ole::PICTDESC desc;
  // Covers the size, type and handle only; the 20 bytes used for PICTYPE_METAFILE also take in its
  // two extents.
  desc.cbSizeofstruct = 12;
  desc.picType = ole::PICTYPE_ENHMETAFILE;
  desc.handle = emf;
  return WrapOwnedHandle(desc, [](gdi::HANDLE h) { return gdi::DeleteEnhMetaFile(h) != 0; });
}

}  // namespace lienzo::rt::picture
