// Bitmap creation, description and deletion.
//
// Sizes: a width or height of 0 makes an empty bitmap (a real object with no
// pixels, which every copy clips to nothing), so a caller that scales to a
// zero size gets a handle it can select and delete like any other. Negative
// sizes (other than a section's negative height, which means top-down rows)
// and bitmaps beyond the bounds in objects.h fail with 0.
//
// CreateCompatibleBitmap follows the format of what the surface holds: on
// the screen (or surface 0) a screen-format bitmap, on a memory surface a
// device bitmap of exactly the selected bitmap's format — monochrome while the
// stock bitmap is selected, and for a section its depth, masks and colour
// table (so colours read from a section survive a round trip through it).
// Such a copy is a device bitmap: its BITMAP record has no bits pointer.
#include <cstring>

#include "platform/gdi/call_hooks.h"
#include "platform/gdi/objects.h"

namespace lienzo::gdi {

using detail::Bitmap;
using detail::InjectFailure;
using detail::Kind;
using detail::Layout;
using detail::Logged;
using detail::Lookup;
using detail::Palette;
using detail::PixelFormat;
using detail::Surface;
using detail::Table;
using testing::Call;

namespace {

uint32_t NextBitsToken() {
  // Any non-zero 32-bit value; sections never share one while both live.
  static uint32_t next = 0x00100000;
  next = next >= 0x7FF00000 ? 0x00100000 : next + 0x10;
  return next;
}

// Rows of a device bitmap are reported (and taken by CreateBitmap) rounded to 16 bits.
int32_t DeviceRowBytes(int32_t width, int bitsPixel) {
  return static_cast<int32_t>(((int64_t{width} * bitsPixel + 15) & ~int64_t{15}) / 8);
}

}  // namespace

namespace {

HBITMAP CompatibleBitmap(HDC hdc, int32_t width, int32_t height, bool cleared, bool handsOver) {
  if (InjectFailure(Call::CreateCompatibleBitmap)) {
    return Logged(Call::CreateCompatibleBitmap, hdc, 0, 0);
  }
  PixelFormat format = detail::ScreenFormat();
  const Bitmap* like = nullptr;
  if (hdc != 0 && Table().KindOf(hdc) != Kind::EnhMetaDC) {  // a recording is screen-like
    const Surface* s = Lookup<Surface>(hdc);
    if (s == nullptr) return Logged(Call::CreateCompatibleBitmap, hdc, 0, 0);
    if (!s->screen) {
      like = s->bmp;
      format = like->format;
    }
  }
  auto b = detail::MakeBitmap(width, height, format, false, cleared);
  if (!b) return Logged(Call::CreateCompatibleBitmap, hdc, 0, 0);
  b->handsOver = handsOver;
  if (format.indexed()) {
    b->colors = like->colors;
    b->colorsUsed = like->colorsUsed;
  }
  return Logged(Call::CreateCompatibleBitmap, hdc, 0, detail::AddBitmap(std::move(b)));
}

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC hdc, int32_t width, int32_t height) {
  return CompatibleBitmap(hdc, width, height, true, false);
}

HBITMAP CreateCompatibleBitmapToOverwrite(HDC hdc, int32_t width, int32_t height) {
  return CompatibleBitmap(hdc, width, height, false, true);
}

HBITMAP CreateCompatibleBitmapToFill(HDC hdc, int32_t width, int32_t height) {
  return CompatibleBitmap(hdc, width, height, false, false);
}

HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel,
                     const void* bits) {
  if (InjectFailure(Call::CreateBitmap)) return Logged(Call::CreateBitmap, 0, 0, 0);
  if (planes != 1 || !ValidDepth(bitsPerPixel)) return Logged(Call::CreateBitmap, 0, 0, 0);
  const int depth = static_cast<int>(bitsPerPixel);
  auto b = detail::MakeBitmap(width, height, detail::PlainFormat(depth), false);
  if (!b) return Logged(Call::CreateBitmap, 0, 0, 0);
  detail::FillDefaultColors(*b);
  if (bits != nullptr) {
    const int32_t inRow = DeviceRowBytes(width, depth);
    const auto* in = static_cast<const uint8_t*>(bits);
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(b->Row(y), in + static_cast<ptrdiff_t>(inRow) * y, static_cast<size_t>(inRow));
    }
  }
  return Logged(Call::CreateBitmap, 0, 0, detail::AddBitmap(std::move(b)));
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, uint32_t usage, void** bits,
                         HANDLE section, uint32_t offset) {
  (void)offset;  // only meaningful with a file section, which is not supported
  if (bits != nullptr) *bits = nullptr;
  auto fail = [&] { return Logged(Call::CreateDIBSection, hdc, 0, HBITMAP{0}); };
  if (InjectFailure(Call::CreateDIBSection)) return fail();
  if (hdc != 0 && Table().KindOf(hdc) != Kind::EnhMetaDC && Lookup<Surface>(hdc) == nullptr) {
    return fail();
  }
  if (info == nullptr || usage != DIB_RGB_COLORS || section != 0) return fail();
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || !ValidDepth(h.biBitCount)) {
    return fail();
  }
  if (h.biWidth < 0 || h.biHeight == INT32_MIN) return fail();

  PixelFormat format = detail::PlainFormat(h.biBitCount);
  if (h.biCompression == BI_BITFIELDS) {
    if (h.biBitCount != 16 && h.biBitCount != 32) return fail();
    uint32_t masks[3];
    std::memcpy(masks, info->bmiColors, sizeof masks);
    const uint32_t limit = h.biBitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    if ((masks[0] & masks[1]) != 0 || (masks[0] & masks[2]) != 0 || (masks[1] & masks[2]) != 0 ||
        ((masks[0] | masks[1] | masks[2]) & ~limit) != 0 ||
        !detail::MakeChannelMask(masks[0], &format.red) ||
        !detail::MakeChannelMask(masks[1], &format.green) ||
        !detail::MakeChannelMask(masks[2], &format.blue)) {
      return fail();
    }
    format.compression = BI_BITFIELDS;
    if (h.biBitCount == 32) {
      const bool standard = masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
      format.layout = standard ? Layout::Bgrx32 : Layout::Masked32;
    }
  } else if (h.biCompression != BI_RGB) {
    return fail();
  }

  const bool bottomUp = h.biHeight > 0;
  const int32_t height = bottomUp ? h.biHeight : -h.biHeight;
  auto b = detail::MakeBitmap(h.biWidth, height, format, bottomUp);
  if (!b) return fail();
  b->section = true;
  b->bitsToken = NextBitsToken();
  if (format.indexed()) {
    const uint32_t full = 1u << h.biBitCount;
    const uint32_t used = h.biClrUsed == 0 || h.biClrUsed > full ? full : h.biClrUsed;
    for (uint32_t i = 0; i < used; ++i) {
      const RGBQUAD& q = info->bmiColors[i];
      b->colors[i] = (uint32_t{q.rgbRed} << 16) | (uint32_t{q.rgbGreen} << 8) | q.rgbBlue;
    }
    b->colorsUsed = used;
  }
  uint8_t* base = b->storage.get();
  const HBITMAP result = detail::AddBitmap(std::move(b));
  if (result != 0 && bits != nullptr) *bits = base;
  return Logged(Call::CreateDIBSection, hdc, 0, result);
}

int32_t GetObjectA(HGDIOBJ obj, int32_t size, void* out) {
  if (InjectFailure(Call::GetObjectA)) return Logged(Call::GetObjectA, obj, size, 0);
  if (out == nullptr) return Logged(Call::GetObjectA, obj, size, 0);
  if (const Bitmap* b = detail::Probe<Bitmap>(obj)) {
    if (size < static_cast<int32_t>(sizeof(BITMAP))) return Logged(Call::GetObjectA, obj, size, 0);
    BITMAP r{};
    r.bmType = 0;
    r.bmWidth = b->width;
    r.bmHeight = b->height;
    r.bmWidthBytes = b->section ? b->rowBytes : DeviceRowBytes(b->width, b->format.bitsPixel);
    r.bmPlanes = 1;
    r.bmBitsPixel = b->format.bitsPixel;
    r.bmBits = b->section ? b->bitsToken : 0;
    std::memcpy(out, &r, sizeof r);
    return Logged(Call::GetObjectA, obj, size, static_cast<int32_t>(sizeof r));
  }
  if (const Palette* p = Lookup<Palette>(obj)) {
    // The count is a 16-bit word; asked with four bytes or more it is written
    // as a whole 32-bit integer, so a caller reading a 4-byte variable never
    // sees stale upper bytes.
    const auto count = static_cast<uint16_t>(p->entries.size());
    if (size >= 4) {
      const int32_t wide = count;
      std::memcpy(out, &wide, 4);
      return Logged(Call::GetObjectA, obj, size, 4);
    }
    if (size >= 2) {
      std::memcpy(out, &count, 2);
      return Logged(Call::GetObjectA, obj, size, 2);
    }
  }
  return Logged(Call::GetObjectA, obj, size, 0);
}

int32_t GetObjectType(HGDIOBJ obj) {
  switch (Table().KindOf(obj)) {
    case Kind::Surface:
      return Lookup<Surface>(obj)->screen ? OBJ_DC : OBJ_MEMDC;
    case Kind::Bitmap:
      return OBJ_BITMAP;
    case Kind::Palette:
      return OBJ_PAL;
    case Kind::Metafile:
      return OBJ_METAFILE;
    case Kind::EnhMetafile:
      return OBJ_ENHMETAFILE;
    case Kind::EnhMetaDC:
      return OBJ_ENHMETADC;
    default:
      return 0;  // icons are not drawing objects; bad handles are nothing
  }
}

BOOL DeleteObject(HGDIOBJ obj) {
  if (InjectFailure(Call::DeleteObject)) return Logged(Call::DeleteObject, obj, 0, 0);
  if (const Bitmap* b = detail::Probe<Bitmap>(obj)) {
    if (b->stock || b->heldBy != 0) return Logged(Call::DeleteObject, obj, 0, 0);
    Table().Remove(obj, Kind::Bitmap);
    return Logged(Call::DeleteObject, obj, 0, 1);
  }
  if (const Palette* p = Lookup<Palette>(obj)) {
    if (p->stock || p->selections > 0) return Logged(Call::DeleteObject, obj, 0, 0);
    Table().Remove(obj, Kind::Palette);
    return Logged(Call::DeleteObject, obj, 0, 1);
  }
  return Logged(Call::DeleteObject, obj, 0, 0);
}

}  // namespace lienzo::gdi
