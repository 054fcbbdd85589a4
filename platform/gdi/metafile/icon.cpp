// Icons and cursors: a colour image and a transparency mask, kept as pixels
// inside the icon object (so an icon holds no bitmap handles of its own).
#include <algorithm>
#include <cstring>

#include "platform/gdi/call_hooks.h"
#include "platform/gdi/gdi_access.h"
#include "platform/gdi/metafile/metafile_objects.h"

namespace lienzo::gdi {
using detail::IconObject;
using detail::Logged;
using detail::Lookup;
using detail::Table;
using testing::Call;

namespace {

// In pixels. ReadPixels lets a bitmap be twice as high, because a monochrome icon stacks two
// images in its mask; CreateIconIndirect checks the final height again.
constexpr int32_t kMaxIconSide = 1024;

// The pixels of any bitmap as 0x00RRGGBB, top row first, through GetDIBits.
bool ReadPixels(HBITMAP bmp, int32_t* w, int32_t* h, std::vector<COLORREF>* out) {
  BITMAP bm{};
  if (GetObjectA(bmp, sizeof bm, &bm) != sizeof bm) return false;
  if (bm.bmWidth <= 0 || bm.bmHeight <= 0 || bm.bmWidth > kMaxIconSide ||
      bm.bmHeight > 2 * kMaxIconSide)
    return false;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = bm.bmWidth;
  // A negative height asks for the top row first.
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  // Rows of 32-bit pixels need no padding, so width times height is the exact buffer size.
  std::vector<uint32_t> bgrx(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
  const HWND desk = GetDesktopWindow();
  const HDC screen = GetDC(desk);
  const int32_t lines = GetDIBits(screen, bmp, 0, static_cast<uint32_t>(bm.bmHeight), bgrx.data(),
                                  &bi, DIB_RGB_COLORS);
  ReleaseDC(desk, screen);
  // A partial read counts as failure, and the outputs stay untouched.
  if (lines != bm.bmHeight) return false;
  out->resize(bgrx.size());
  for (size_t i = 0; i < bgrx.size(); ++i) {
    // Red moves from bits 16 to 23 into the low byte of a COLORREF: 0x00FF8000 becomes 0x000080FF.
    const uint32_t p = bgrx[i];  // bytes B, G, R, X
    (*out)[i] =
        RGB(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p));
  }
  *w = bm.bmWidth;
  *h = bm.bmHeight;
  return true;
}

// A new bitmap holding the icon's mask (monochrome) or colours (screen format).
HBITMAP MakeBitmap(const IconObject& icon, bool mask) {
  HBITMAP bmp = 0;
  if (mask) {
    bmp = CreateBitmap(icon.width, icon.height, 1, 1, nullptr);
  } else {
    const HWND desk = GetDesktopWindow();
    const HDC screen = GetDC(desk);
    bmp = CreateCompatibleBitmap(screen, icon.width, icon.height);
    ReleaseDC(desk, screen);
  }
  PixelView v;
  // The loops below write straight into the bitmap's memory by the icon's dimensions, so a size
  // mismatch has to end here. The new bitmap is deleted, leaving the caller nothing to clean up.
  if (!bmp || !AccessPixels(bmp, &v) || v.width != icon.width || v.height != icon.height) {
    if (bmp) DeleteObject(bmp);
    return 0;
  }
  for (int32_t y = 0; y < icon.height; ++y) {
    uint8_t* row = v.top + static_cast<ptrdiff_t>(y) * v.stride;
    const size_t base = static_cast<size_t>(y) * icon.width;
    if (mask) {
      // Cleared first because bits are only ever set below. A width of 10 takes 2 bytes, and pixel
      // 9 is bit 0x40 of the second one.
      std::memset(row, 0, static_cast<size_t>((icon.width + 7) / 8));
      for (int32_t x = 0; x < icon.width; ++x)
        if (icon.mask[base + x]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    } else {
      for (int32_t x = 0; x < icon.width; ++x) {
        const COLORREF c = icon.color[base + x];
        uint8_t* p = row + static_cast<ptrdiff_t>(x) * 4;
        p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c), p[3] = 0;
      }
    }
  }
  return bmp;
}

}  // namespace

// Copies the pixels out of the caller's bitmaps, which stay the caller's to delete. Until the
// table takes the icon at the end, any early return frees it.
HICON CreateIconIndirect(const ICONINFO* info) {
  if (!info || !info->hbmMask) return 0;
  int32_t mw, mh;
  std::vector<COLORREF> mask;
  if (!ReadPixels(info->hbmMask, &mw, &mh, &mask)) return 0;
  auto icon = std::make_unique<IconObject>();
  icon->isIcon = info->fIcon != 0;
  icon->hotX = info->xHotspot;
  icon->hotY = info->yHotspot;
  if (info->hbmColor) {
    int32_t cw, ch;
    // Colour and mask are indexed by the same pixel number, so their sizes must agree exactly.
    if (!ReadPixels(info->hbmColor, &cw, &ch, &icon->color) || cw != mw || ch != mh) return 0;
    icon->width = cw;
    icon->height = ch;
    icon->mask.resize(mask.size());
    for (size_t i = 0; i < mask.size(); ++i) icon->mask[i] = mask[i] != 0;
  } else {
    // A monochrome icon: the mask's top half is the AND mask, its bottom half
    // the image; inverted-screen pixels (both set) are shown as transparent.
    if (mh % 2) return 0;
    // A 32 by 64 mask gives a 32 by 32 icon: n is 1024, the first 1024 pixels become the mask and
    // the rest the colours.
    icon->width = mw;
    icon->height = mh / 2;
    const size_t n = static_cast<size_t>(icon->width) * icon->height;
    icon->color.assign(mask.begin() + static_cast<ptrdiff_t>(n), mask.end());
    icon->mask.resize(n);
    for (size_t i = 0; i < n; ++i) icon->mask[i] = mask[i] != 0;
  }
  if (icon->height > kMaxIconSide) return 0;
  return Table().Add(std::move(icon));
}

// Makes two new bitmaps that the caller must delete. `info` is written only once both exist, so a
// failed call leaves it unchanged.
BOOL GetIconInfo(HICON hicon, ICONINFO* info) {
  if (detail::InjectFailure(Call::GetIconInfo)) return Logged(Call::GetIconInfo, hicon, 0, 0);
  const IconObject* icon = Lookup<IconObject>(hicon);
  if (!icon || !info) return Logged(Call::GetIconInfo, hicon, 0, 0);
  const HBITMAP mask = MakeBitmap(*icon, true);
  // Not tried without a mask, so the one test of `color` below covers both failures.
  const HBITMAP color = mask ? MakeBitmap(*icon, false) : 0;
  if (!color) {
    if (mask) DeleteObject(mask);
    return Logged(Call::GetIconInfo, hicon, 0, 0);
  }
  info->fIcon = icon->isIcon ? 1 : 0;
  info->xHotspot = icon->hotX;
  info->yHotspot = icon->hotY;
  info->hbmMask = mask;
  info->hbmColor = color;
  return Logged(Call::GetIconInfo, hicon, 0, 1);
}

BOOL DestroyIcon(HICON icon) {
  // An injected failure returns before Remove, so the icon stays alive.
  if (detail::InjectFailure(Call::DestroyIcon)) return Logged(Call::DestroyIcon, icon, 0, 0);
  const BOOL ok = Table().Remove(icon, detail::Kind::Icon) != nullptr;
  return Logged(Call::DestroyIcon, icon, 0, ok);
}

// Scales by picking the nearest source pixel at or before each target pixel. A size of zero or
// less means the icon's own; one above the cap is reduced, which shrinks the picture but does not
// crop it. Recording surfaces are refused.
BOOL DrawIconEx(HDC hdc, int32_t x, int32_t y, HICON hicon, int32_t cx, int32_t cy) {
  const IconObject* icon = Lookup<IconObject>(hicon);
  if (!icon || Table().KindOf(hdc) != detail::Kind::Surface) return 0;
  if (cx <= 0) cx = icon->width;
  if (cy <= 0) cy = icon->height;
  cx = std::min(cx, 4 * kMaxIconSide);
  cy = std::min(cy, 4 * kMaxIconSide);
  for (int32_t j = 0; j < cy; ++j) {
    // Since j < cy, the result stays below the height: 32 rows drawn on 64 map row 63 to 63 * 32 /
    // 64 = 31.
    const size_t sy = static_cast<size_t>(static_cast<int64_t>(j) * icon->height / cy);
    for (int32_t i = 0; i < cx; ++i) {
      const size_t sx = static_cast<size_t>(static_cast<int64_t>(i) * icon->width / cx);
      const size_t k = sy * icon->width + sx;
      if (!icon->mask[k]) SetPixelV(hdc, x + i, y + j, icon->color[k]);
    }
  }
  return 1;
}

}  // namespace lienzo::gdi
