#include "imaging/modCopyBitmap.h"

#include <iterator>
#include <vector>

#include "platform/core/checked.h"
#include "platform/core/error.h"
#include "platform/gdi/owners.h"

namespace lienzo {
namespace {

using C = rt::Checked32;

constexpr int32_t kOptNewPalette = 1;
constexpr int32_t kOptHandBack = 2;
constexpr int32_t kOptReleasePalette = 4;
constexpr int32_t kOptAlwaysScale = 8;

// The section's format: the source's, queried from the drawing layer, at the
// target size and depth, with the palette's colours in its table. 0 when the
// source's format cannot be queried.
gdi::HBITMAP MakeSection(gdi::HDC srcDC, gdi::HDC dstDC, gdi::HBITMAP srcBitmap, int32_t width,
                         int32_t height, int32_t depth, gdi::HPALETTE palette,
                         const std::vector<gdi::PALETTEENTRY>& entries) {
  gdi::BITMAPINFO info{};
  gdi::BITMAPINFOHEADER& h = info.bmiHeader;
  h.biSize = sizeof(gdi::BITMAPINFOHEADER);
  if (gdi::GetDIBits(srcDC, srcBitmap, 0, 0, nullptr, &info, gdi::DIB_RGB_COLORS) == 0) {
    return 0;
  }
  // With the bit count now set, a second query fills the colour table (or
  // the three masks); the colour count of the first one is what counts.
  if ((h.biBitCount >= 1 && h.biBitCount <= 8) || h.biCompression == gdi::BI_BITFIELDS) {
    const uint32_t colorsUsed = h.biClrUsed;
    gdi::GetDIBits(srcDC, srcBitmap, 0, 0, nullptr, &info, gdi::DIB_RGB_COLORS);
    h.biClrUsed = colorsUsed;
  }
  if (h.biBitCount != depth) h.biCompression = gdi::BI_RGB;

  const int32_t rowBytes = (C::add(C::mul(depth, width), 31) & ~int32_t{31}) / 8;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = static_cast<uint16_t>(depth);
  h.biSizeImage = static_cast<uint32_t>(C::mul(rowBytes, height));

  if (palette != 0) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i >= std::size(info.bmiColors)) rt::Raise(rt::err::kSubscript);
      const gdi::PALETTEENTRY& e = entries[i];
      info.bmiColors[i] = gdi::RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
    }
    h.biClrUsed = static_cast<uint32_t>(entries.size());
  }
  return gdi::CreateDIBSection(dstDC, &info, gdi::DIB_RGB_COLORS, nullptr, 0, 0);
}

}  // namespace

gdi::HBITMAP CopyBitmap(gdi::HBITMAP srcBitmap, int32_t copyKind, int32_t newWidth,
                        int32_t newHeight, int32_t newDepth, int32_t stretchMode, int32_t& hPalette,
                        int32_t copyOptions) {
  gdi::BITMAP src{};
  if (gdi::GetObjectA(srcBitmap, sizeof src, &src) != sizeof src) return 0;
  if (newDepth != 0 && !gdi::ValidDepth(static_cast<uint32_t>(newDepth))) return 0;

  // What the call holds, declared so that leaving the call any way (a result,
  // a failure, an overflow or subscript error) releases it in the one order
  // the drawing layer's rules ask for, the reverse of this: the replaced
  // palette and bitmap go back into the destination surface, the new bitmap
  // is deleted (unless it is the result), the source goes back out of the
  // source surface, the two surfaces are deleted (source first), and last the
  // palette used, when it is this call's to release.
  gdi::UniqueBitmap ownPalette;
  gdi::UniqueDc dstDC;
  gdi::UniqueDc srcDC(gdi::CreateCompatibleDC(0));
  dstDC.reset(gdi::CreateCompatibleDC(0));
  const gdi::SelectionScope srcSelection(srcDC.get(), srcBitmap);

  const int32_t width = newWidth == 0 ? src.bmWidth : C::abs(newWidth);
  const int32_t height = newHeight == 0 ? src.bmHeight : C::abs(newHeight);
  const int32_t depth = newDepth == 0 ? src.bmBitsPixel : newDepth;

  if (!srcSelection) return 0;
  if (copyKind == 0) copyKind = src.bmBits != 0 ? 2 : 1;

  // The palette used, whoever owns it. A palette this call made is its own
  // to release unless it is handed back, and only a call that ends without
  // an error hands it back: hPalette keeps its entry value otherwise.
  gdi::HPALETTE palette = 0;
  bool handBack = false;
  std::vector<gdi::PALETTEENTRY> entries;
  if (depth <= 8) {
    const bool makeOne = hPalette == 0 || (copyOptions & kOptNewPalette) != 0;
    const gdi::HPALETTE candidate = makeOne ? gdi::CreateHalftonePalette(srcDC.get()) : hPalette;
    if (candidate != 0 && (makeOne || gdi::GetObjectType(candidate) == gdi::OBJ_PAL)) {
      palette = candidate;
      if (makeOne) ownPalette.reset(palette);
      int32_t count = 0;
      if (gdi::GetObjectA(palette, sizeof count, &count) != 0 && count > 0) {
        entries.resize(static_cast<size_t>(count));
        gdi::GetPaletteEntries(palette, 0, static_cast<uint32_t>(count), entries.data());
        if ((copyOptions & kOptHandBack) != 0 && copyKind == 1) {
          handBack = true;
        } else if (!makeOne && (copyOptions & kOptReleasePalette) != 0) {
          ownPalette.reset(palette);  // the caller's, released as option 4 asks
        }
      }
    }
  }
  const auto finish = [&](gdi::HBITMAP result) {
    if (handBack) {
      (void)ownPalette.release();
      hPalette = palette;
    }
    return result;
  };

  gdi::UniqueBitmap bitmap;
  if (copyKind == 2) {
    bitmap.reset(
        MakeSection(srcDC.get(), dstDC.get(), srcBitmap, width, height, depth, palette, entries));
  } else if (src.bmBitsPixel == 1) {
    bitmap.reset(gdi::CreateBitmap(width, height, 1, 1, nullptr));
  } else {
    const gdi::HWND desktop = gdi::GetDesktopWindow();
    const gdi::HDC screen = gdi::GetDC(desktop);
    bitmap.reset(gdi::CreateCompatibleBitmap(screen, width, height));
    gdi::ReleaseDC(desktop, screen);
  }

  const gdi::SelectionScope dstSelection =
      bitmap ? gdi::SelectionScope(dstDC.get(), bitmap.get()) : gdi::SelectionScope();
  if (!dstSelection) return finish(0);

  const gdi::SelectionScope paletteSelection = palette != 0 && copyKind == 1
                                                   ? gdi::SelectionScope(dstDC.get(), palette)
                                                   : gdi::SelectionScope();

  bool copied;
  if ((copyOptions & kOptAlwaysScale) == 0 && palette != 0 && width == src.bmWidth &&
      height == src.bmHeight) {
    copied = gdi::BitBlt(dstDC.get(), 0, 0, src.bmWidth, src.bmHeight, srcDC.get(), 0, 0,
                         gdi::SRCCOPY) != 0;
  } else {
    const bool halftone = (copyOptions & kOptAlwaysScale) != 0 && palette != 0;
    gdi::SetStretchBltMode(dstDC.get(), halftone ? gdi::HALFTONE : stretchMode);
    copied = gdi::StretchBlt(dstDC.get(), 0, 0, width, height, srcDC.get(), 0, 0, src.bmWidth,
                             src.bmHeight, gdi::SRCCOPY) != 0;
  }
  return finish(copied ? bitmap.release() : 0);
}

}  // namespace lienzo
