#include "imaging/modCopyBitmap.h"

#include <iterator>
#include <vector>

#include "platform/runtime/core/checked.h"
#include "platform/runtime/core/error.h"

namespace lienzo {
namespace {

using C = rt::Checked32;

constexpr int32_t kOptNewPalette = 1;
constexpr int32_t kOptHandBack = 2;
constexpr int32_t kOptReleasePalette = 4;
constexpr int32_t kOptAlwaysScale = 8;

bool AcceptedDepth(int32_t depth) {
  switch (depth) {
    case 0:
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

// What one call holds: the two work surfaces and the objects they replaced,
// the new bitmap, and the palette used with its fate. Finish() releases it all
// in the one order the drawing layer's rules ask for (replaced objects back
// before anything is deleted); if an overflow or subscript error leaves the
// call instead, the destructor does the same and also takes back a palette the
// call made, so nothing made here outlives a failed call.
class CopyWork {
 public:
  enum class Fate { Caller, Release, HandedBack };

  explicit CopyWork(int32_t& hPalette) : hPalette_(hPalette), entryPalette_(hPalette) {}
  CopyWork(const CopyWork&) = delete;
  CopyWork& operator=(const CopyWork&) = delete;
  ~CopyWork() {
    if (finished_) return;
    if (paletteMade_ && fate_ == Fate::HandedBack) {
      hPalette_ = entryPalette_;
      fate_ = Fate::Release;
    }
    Release(false);
  }

  // Releases everything; `keepBitmap` hands the new bitmap to the caller.
  gdi::HBITMAP Finish(bool keepBitmap) {
    finished_ = true;
    const gdi::HBITMAP result = keepBitmap ? bitmap : 0;
    Release(keepBitmap);
    return result;
  }

  void UsePalette(gdi::HPALETTE p, bool made) {
    palette = p;
    paletteMade_ = made;
    // Until its entries are read, a palette this call made is this call's to release.
    fate_ = made ? Fate::Release : Fate::Caller;
  }
  void SetFate(Fate fate) {
    fate_ = fate;
    if (fate == Fate::HandedBack) hPalette_ = palette;
  }
  int32_t entryPalette() const { return entryPalette_; }

  gdi::HDC srcDC = 0;
  gdi::HDC dstDC = 0;
  gdi::HGDIOBJ srcPrevious = 0;
  gdi::HGDIOBJ dstPrevious = 0;
  gdi::HGDIOBJ dstPreviousPalette = 0;
  gdi::HBITMAP bitmap = 0;
  gdi::HPALETTE palette = 0;

 private:
  void Release(bool keepBitmap) {
    if (dstPreviousPalette != 0) gdi::SelectObject(dstDC, dstPreviousPalette);
    if (dstPrevious != 0) gdi::SelectObject(dstDC, dstPrevious);
    if (bitmap != 0 && !keepBitmap) gdi::DeleteObject(bitmap);
    if (srcPrevious != 0) gdi::SelectObject(srcDC, srcPrevious);
    if (srcDC != 0) gdi::DeleteDC(srcDC);
    if (dstDC != 0) gdi::DeleteDC(dstDC);
    if (palette != 0 && fate_ == Fate::Release) gdi::DeleteObject(palette);
    dstPreviousPalette = dstPrevious = srcPrevious = 0;
    bitmap = srcDC = dstDC = palette = 0;
  }

  int32_t& hPalette_;
  const int32_t entryPalette_;
  bool paletteMade_ = false;
  bool finished_ = false;
  Fate fate_ = Fate::Caller;
};

// The section's format: the source's, queried from the drawing layer, at the
// target size and depth, with the palette's colours in its table. 0 when the
// source's format cannot be queried.
gdi::HBITMAP MakeSection(CopyWork& work, gdi::HBITMAP srcBitmap, int32_t width, int32_t height,
                         int32_t depth, const std::vector<gdi::PALETTEENTRY>& entries) {
  gdi::BITMAPINFO info{};
  gdi::BITMAPINFOHEADER& h = info.bmiHeader;
  h.biSize = sizeof(gdi::BITMAPINFOHEADER);
  if (gdi::GetDIBits(work.srcDC, srcBitmap, 0, 0, nullptr, &info, gdi::DIB_RGB_COLORS) == 0) {
    return 0;
  }
  // With the bit count now set, a second query fills the colour table (or
  // the three masks); the colour count of the first one is what counts.
  if ((h.biBitCount >= 1 && h.biBitCount <= 8) || h.biCompression == gdi::BI_BITFIELDS) {
    const uint32_t colorsUsed = h.biClrUsed;
    gdi::GetDIBits(work.srcDC, srcBitmap, 0, 0, nullptr, &info, gdi::DIB_RGB_COLORS);
    h.biClrUsed = colorsUsed;
  }
  if (h.biBitCount != depth) h.biCompression = gdi::BI_RGB;

  const int32_t rowBytes = (C::add(C::mul(depth, width), 31) & ~int32_t{31}) / 8;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = static_cast<uint16_t>(depth);
  h.biSizeImage = static_cast<uint32_t>(C::mul(rowBytes, height));

  if (work.palette != 0) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i >= std::size(info.bmiColors)) rt::Raise(rt::err::kSubscript);
      const gdi::PALETTEENTRY& e = entries[i];
      info.bmiColors[i] = gdi::RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
    }
    h.biClrUsed = static_cast<uint32_t>(entries.size());
  }
  return gdi::CreateDIBSection(work.dstDC, &info, gdi::DIB_RGB_COLORS, nullptr, 0, 0);
}

}  // namespace

gdi::HBITMAP CopyBitmap(gdi::HBITMAP srcBitmap, int32_t copyKind, int32_t newWidth,
                        int32_t newHeight, int32_t newDepth, int32_t stretchMode, int32_t& hPalette,
                        int32_t copyOptions) {
  gdi::BITMAP src{};
  if (gdi::GetObjectA(srcBitmap, sizeof src, &src) != sizeof src) return 0;
  if (!AcceptedDepth(newDepth)) return 0;

  CopyWork work(hPalette);
  work.srcDC = gdi::CreateCompatibleDC(0);
  work.dstDC = gdi::CreateCompatibleDC(0);
  work.srcPrevious = gdi::SelectObject(work.srcDC, srcBitmap);

  const int32_t width = newWidth == 0 ? src.bmWidth : C::abs(newWidth);
  const int32_t height = newHeight == 0 ? src.bmHeight : C::abs(newHeight);
  const int32_t depth = newDepth == 0 ? src.bmBitsPixel : newDepth;

  if (work.srcPrevious == 0) return work.Finish(false);
  if (copyKind == 0) copyKind = src.bmBits != 0 ? 2 : 1;

  std::vector<gdi::PALETTEENTRY> entries;
  if (depth <= 8) {
    const bool makeOne = work.entryPalette() == 0 || (copyOptions & kOptNewPalette) != 0;
    const gdi::HPALETTE palette =
        makeOne ? gdi::CreateHalftonePalette(work.srcDC) : work.entryPalette();
    if (palette != 0 && (makeOne || gdi::GetObjectType(palette) == gdi::OBJ_PAL)) {
      work.UsePalette(palette, makeOne);
      int32_t count = 0;
      if (gdi::GetObjectA(palette, sizeof count, &count) != 0 && count > 0) {
        entries.resize(static_cast<size_t>(count));
        gdi::GetPaletteEntries(palette, 0, static_cast<uint32_t>(count), entries.data());
        if ((copyOptions & kOptHandBack) != 0 && copyKind == 1) {
          work.SetFate(CopyWork::Fate::HandedBack);
        } else if (makeOne || work.entryPalette() == 0 || (copyOptions & kOptReleasePalette) != 0) {
          work.SetFate(CopyWork::Fate::Release);
        } else {
          work.SetFate(CopyWork::Fate::Caller);
        }
      }
    }
  }

  if (copyKind == 2) {
    work.bitmap = MakeSection(work, srcBitmap, width, height, depth, entries);
  } else if (src.bmBitsPixel == 1) {
    work.bitmap = gdi::CreateBitmap(width, height, 1, 1, nullptr);
  } else {
    const gdi::HWND desktop = gdi::GetDesktopWindow();
    const gdi::HDC screen = gdi::GetDC(desktop);
    work.bitmap = gdi::CreateCompatibleBitmap(screen, width, height);
    gdi::ReleaseDC(desktop, screen);
  }

  if (work.bitmap != 0) work.dstPrevious = gdi::SelectObject(work.dstDC, work.bitmap);
  if (work.dstPrevious == 0) return work.Finish(false);

  if (work.palette != 0 && copyKind == 1) {
    work.dstPreviousPalette = gdi::SelectObject(work.dstDC, work.palette);
  }

  bool copied;
  if ((copyOptions & kOptAlwaysScale) == 0 && work.palette != 0 && width == src.bmWidth &&
      height == src.bmHeight) {
    copied = gdi::BitBlt(work.dstDC, 0, 0, src.bmWidth, src.bmHeight, work.srcDC, 0, 0,
                         gdi::SRCCOPY) != 0;
  } else {
    const bool halftone = (copyOptions & kOptAlwaysScale) != 0 && work.palette != 0;
    gdi::SetStretchBltMode(work.dstDC, halftone ? gdi::HALFTONE : stretchMode);
    copied = gdi::StretchBlt(work.dstDC, 0, 0, width, height, work.srcDC, 0, 0, src.bmWidth,
                             src.bmHeight, gdi::SRCCOPY) != 0;
  }
  return work.Finish(copied);
}

}  // namespace lienzo
