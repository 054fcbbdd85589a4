/*
 * Runs a picture load and turns its result or its raised Error into one comparable value that
 * gtest can print.
 */
#include "tests/platform/picture/load_outcome.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "platform/core/error.h"
#include "platform/gdi/gdi_access.h"

namespace lienzo::rt::picture {

std::ostream& operator<<(std::ostream& os, const LoadOutcome& o) {
  if (o.error != 0) return os << "error " << o.error;
  return os << o.width << "x" << o.height << " picture";
}

LoadOutcome OutcomeOf(const std::function<ole::PicturePtr()>& load) {
  LoadOutcome o;
  try {
    const ole::PicturePtr pic = load();
    gdi::PixelView view;
    if (!pic || !gdi::AccessPixels(pic->Handle(), &view) || view.bitsPixel != 32) {
      ADD_FAILURE() << "no 32-bit picture";
      // Leaves error 0 and size 0x0, so only the failure recorded above marks this outcome as bad.
      return o;
    }
    o.width = view.width;
    o.height = view.height;
    for (int32_t y = 0; y < view.height; ++y) {
      const uint8_t* row = view.top + static_cast<ptrdiff_t>(view.stride) * y;
      // Takes 4 * width bytes from each row, so padding within the stride never enters the
      // comparison.
      o.pixels.insert(o.pixels.end(), row, row + 4 * static_cast<ptrdiff_t>(view.width));
    }
  } catch (const Error& e) {
    o.error = e.number();
  }
  return o;
}

}  // namespace lienzo::rt::picture
