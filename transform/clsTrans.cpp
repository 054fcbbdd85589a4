#include "transform/clsTrans.h"

#include "platform/core/checked.h"
#include "transform/work_surface.h"

namespace lienzo {

namespace {

using C16 = rt::Checked16;

constexpr const char* kNoMemoryDc = "Error creating memory DC";
constexpr const char* kNoBitmap = "Error creating DIB";
constexpr const char* kNoSelection = "Error selecting DIB into DC";
constexpr const char* kUnknownTransform = "Unknown transform";

// Whether the surface holds every pixel of the top-left width x height block,
// so that a block copy from it writes each pixel of a bitmap of that size.
// Pixel reads are no drawing calls: the engine's calls stay as they were.
bool SourceCovers(gdi::HDC source, int16_t width, int16_t height) {
  return width > 0 && height > 0 &&
         gdi::GetPixel(source, width - 1, height - 1) != gdi::CLR_INVALID;
}

// The quarter turn one GetPixel and one SetPixelV call per pixel, into the
// memory surface, whose size is the turned one. One loop per direction, with
// the handles and sizes in locals: nothing in the loop can change them.
void TurnPixelByPixel(gdi::HDC memory, gdi::HDC source, int16_t inWidth, int16_t inHeight,
                      bool clockwise) {
  const int16_t targetWidth = inHeight;
  const int16_t targetHeight = inWidth;
  const int16_t xLast = C16::sub(inWidth, 1);
  for (int16_t x = 0; x <= xLast; x = C16::add(x, 1)) {
    const int16_t yLast = C16::sub(inHeight, 1);
    if (clockwise) {
      const int16_t right = C16::sub(targetWidth, 1);
      for (int16_t y = 0; y <= yLast; y = C16::add(y, 1)) {
        gdi::SetPixelV(memory, C16::sub(right, y), x, gdi::GetPixel(source, x, y));
      }
    } else {
      const int16_t row = C16::sub(C16::sub(targetHeight, 1), x);
      for (int16_t y = 0; y <= yLast; y = C16::add(y, 1)) {
        gdi::SetPixelV(memory, y, row, gdi::GetPixel(source, x, y));
      }
    }
  }
}

}  // namespace

void clsTrans::RaiseClassError(const char* text) {
  // The listener gets its own copy; whatever it does to it stays with it.
  std::string desc = text;
  if (listener_ != nullptr) listener_->ClassError(desc);
}

void clsTrans::RaiseSizeImage(int16_t& width, int16_t& height) {
  if (listener_ != nullptr) listener_->SizeImage(width, height, FinalDC);
}

rt::VBool clsTrans::TransImage(const gdi::HDC& inDC, const int16_t& inWidth,
                               const int16_t& inHeight, const rotation& inTrans) {
  // An unknown value would reach neither mapping and copy an undrawn bitmap
  // over the destination; refuse it before anything is made.
  if (!IsKnownRotation(inTrans)) {
    RaiseClassError(kUnknownTransform);
    return rt::kFalse;
  }

  int16_t targetWidth = inWidth;
  int16_t targetHeight = inHeight;
  if (IsQuarterTurn(inTrans)) {
    targetWidth = inHeight;
    targetHeight = inWidth;
  }

  const gdi::HDC memory = gdi::CreateCompatibleDC(inDC);
  if (memory == 0) {
    RaiseClassError(kNoMemoryDc);
    return rt::kFalse;
  }
  WorkSurface work(memory);

  // Compatible with the source, not with the new memory surface (which holds a
  // monochrome stock bitmap): the result keeps the source's colour format.
  // Nothing reads the work bitmap before it is overwritten whole, so it is not
  // cleared first: a quarter turn writes every pixel of it, and a mirror's
  // saving copy does when the source reaches its far corner.
  const bool overwritten = IsQuarterTurn(inTrans) || SourceCovers(inDC, inWidth, inHeight);
  const gdi::HBITMAP bitmap =
      overwritten ? gdi::CreateCompatibleBitmapToOverwrite(inDC, targetWidth, targetHeight)
                  : gdi::CreateCompatibleBitmap(inDC, targetWidth, targetHeight);
  if (bitmap == 0) {
    RaiseClassError(kNoBitmap);
    return rt::kFalse;  // `work` deletes the memory surface after the event
  }
  if (!work.SelectBitmap(bitmap)) {
    RaiseClassError(kNoSelection);
    return rt::kFalse;  // `work` deletes the bitmap, then the surface
  }

  if (IsQuarterTurn(inTrans)) {
    // Every source pixel is read before the listener may repaint the source.
    // Between screen-format surfaces the drawing layer moves the pixels in
    // tiles, exactly as the pixel calls below would; anything else takes them.
    if (gdi::TurnBlt(memory, inDC, inWidth, inHeight, OrientationOf(inTrans), true) == 0) {
      TurnPixelByPixel(memory, inDC, inWidth, inHeight, inTrans == rotation_90);
    }

    FinalDC = 0;
    RaiseSizeImage(targetWidth, targetHeight);
    const gdi::HDC destination = FinalDC != 0 ? FinalDC : inDC;
    // The listener may have changed the extent; it decides how much is copied.
    gdi::BitBlt(destination, 0, 0, targetWidth, targetHeight, memory, 0, 0, gdi::SRCCOPY);
  } else {
    // Where the drawing layer can, the saved copy is taken mirrored, in one
    // pass: drawn back onto the source it is then the result as it stands
    // (and a copy of all of it hands the memory over instead of copying).
    const gdi::Orientation mirror = OrientationOf(inTrans);
    const int16_t savedWidth = inWidth;
    const int16_t savedHeight = inHeight;
    const bool savedMirrored = gdi::TurnBlt(memory, inDC, inWidth, inHeight, mirror, false) != 0;
    if (!savedMirrored &&
        gdi::BitBlt(memory, 0, 0, inWidth, inHeight, inDC, 0, 0, gdi::SRCCOPY) == 0 &&
        overwritten) {
      // A failed save leaves the work bitmap as a cleared one would be.
      const gdi::RECT all{0, 0, inWidth, inHeight};
      gdi::FillRectColor(memory, &all, gdi::RGB(0, 0, 0));
    }

    // FinalDC is deliberately not cleared here: the listener sees what the
    // previous call left (0 on a fresh instance).
    RaiseSizeImage(targetWidth, targetHeight);
    const gdi::HDC destination = FinalDC != 0 ? FinalDC : inDC;
    // Drawing onto the source itself (named, or by leaving 0) reads the saved
    // copy, so the mirrored copy never reads pixels it has already written and
    // ignores whatever the listener painted on the source meanwhile.
    const gdi::HDC source = destination == inDC ? memory : inDC;

    if (savedMirrored && source == memory) {
      if (inWidth == savedWidth && inHeight == savedHeight) {
        // What the mirrored stretch of the saved copy would draw.
        gdi::BitBlt(destination, 0, 0, inWidth, inHeight, memory, 0, 0, gdi::SRCCOPY);
        work.Release();
        return rt::kTrue;
      }
      // The listener changed the sizes the stretch reads: it reads the saved
      // copy as taken, so the mirror is undone first.
      gdi::TurnBlt(memory, memory, savedWidth, savedHeight, mirror, false);
    }

    const int32_t width = inWidth;
    const int32_t height = inHeight;
    switch (inTrans) {
      case Horizontal_flip:
        gdi::StretchBlt(destination, C16::sub(inWidth, 1), 0, -width, height, source, 0, 0, width,
                        height, gdi::SRCCOPY);
        break;
      case Vertical_flip:
        gdi::StretchBlt(destination, 0, C16::sub(inHeight, 1), width, -height, source, 0, 0, width,
                        height, gdi::SRCCOPY);
        break;
      case rotation_180:
        gdi::StretchBlt(destination, C16::sub(inWidth, 1), C16::sub(inHeight, 1), -width, -height,
                        source, 0, 0, width, height, gdi::SRCCOPY);
        break;
      default:
        break;  // quarter turns took the other branch
    }
  }

  work.Release();
  return rt::kTrue;
}

}  // namespace lienzo
