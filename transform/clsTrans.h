#pragma once
// clsTrans: copies the picture on a drawing surface into a mirrored or turned
// result. The result is built in a private memory surface first; only then is
// the listener asked (SizeImage) which surface receives it, so the listener can
// resize its own picture, even when that picture is the source, before the
// engine draws.
//
// Mirrors and the half turn save the source and draw one mirrored copy.
// Whenever the result goes onto the source surface itself (the listener names
// it, or leaves NewDC at 0), the mirrored copy is that of the saved copy, so
// source and destination never overlap and whatever the listener painted on
// the source meanwhile is ignored. Onto another surface it is a stretch copy
// of the source as it stands after SizeImage. Between screen-format surfaces
// the saved copy is taken mirrored already (TurnBlt), and copied back onto
// the source as it stands; elsewhere it is a block copy, drawn back with a
// mirrored stretch copy. Quarter turns move each
// pixel as one GetPixel and one SetPixelV would, all reads done before
// SizeImage: between screen-format surfaces the drawing layer does it in
// tiles (TurnBlt), elsewhere the engine makes the two calls per pixel. The
// final copy of the work bitmap may hand it over whole instead of copying.
//
// Set-up failures (memory surface, work bitmap, selecting it) raise ClassError
// with a fixed text, release what was made, and return false; SizeImage is not
// raised and nothing is drawn. Coordinate arithmetic is 16-bit and
// overflow-tested: an overflow throws rt::Error 6 ("Overflow") instead of
// returning a result. Sizes 0 to 32767 cannot overflow.
//
// Decisions of this engine:
// - A transform value outside 0..4 raises ClassError "Unknown transform" and
//   returns false before any drawing call is made: no surface is created,
//   SizeImage is not raised, nothing is drawn, FinalDC keeps its value.
// - An exception thrown by the listener (from SizeImage or ClassError) travels
//   on to the caller of TransImage unchanged, but only after the memory surface
//   and work bitmap have been released in the usual order (previous object
//   selected back, work bitmap deleted, surface deleted). Nothing is drawn
//   after a SizeImage that throws.
// - Should putting the previous object back ever fail, the work bitmap is
//   deleted once the surface is gone rather than leaked.
#include <cstdint>
#include <string>

#include "lienzo/variant.h"
#include "platform/gdi/gdi.h"
#include "transform/rotation.h"

namespace lienzo {

// The listener of one clsTrans. Both events are raised synchronously on the
// caller's thread, while the engine holds its memory surface and work bitmap.
class clsTransEvents {
 public:
  virtual ~clsTransEvents() = default;

  // outWidth x outHeight is the size of the result. Store in NewDC the surface
  // to draw on (0: the source surface). For quarter turns the final copy uses
  // outWidth and outHeight as the listener leaves them.
  virtual void SizeImage(int16_t& outWidth, int16_t& outHeight, int32_t& NewDC) = 0;
  // outDesc is a fresh copy of the failure text; changes to it are ignored.
  virtual void ClassError(std::string& outDesc) = 0;
};

class clsTrans {
 public:
  explicit clsTrans(clsTransEvents* listener = nullptr) noexcept : listener_(listener) {}

  // Draws the transform of the top-left inWidth x inHeight pixels of inDC.
  // True (-1) when drawn, false (0) after a set-up failure or an unknown
  // transform. Throws rt::Error 6 on overflow, and whatever the listener throws.
  rt::VBool TransImage(const gdi::HDC& inDC, const int16_t& inWidth, const int16_t& inHeight,
                       const rotation& inTrans);

  // The surface that received the last result, as the listener named it
  // (0: none named). Passed to SizeImage as NewDC; it keeps its value between
  // calls, and only quarter turns clear it before asking.
  gdi::HDC FinalDC = 0;

 private:
  void RaiseClassError(const char* text);
  void RaiseSizeImage(int16_t& width, int16_t& height);

  clsTransEvents* listener_ = nullptr;
};

}  // namespace lienzo
