// Any bytes along the whole display path of a local picture, as mostrarFoto
// takes it: the loader, the stretched copy to the control's size, the picture
// object that owns the copy, the picture box that shows it, and the composed
// control. Inputs run to megabytes and each has two seconds (see options), so
// a parser whose time grows faster than its input shows up as a time-out.
// A failure must be one of the loader's own errors; nothing may leak.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "imaging/modCopyBitmap.h"
#include "imaging/modOLEPicture.h"
#include "platform/core/error.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/picture/load_picture.h"
#include "platform/runtime/picture/raster.h"
#include "platform/runtime/ui/picture_box.h"
#include "platform/runtime/ui/user_control.h"

namespace {

// The control of the display edge case: 333 x 255 pixels, the box filling it.
constexpr int32_t kWidth = 333;
constexpr int32_t kHeight = 255;

struct Stage {
  lienzo::rt::UserControl control{kWidth * 15, kHeight * 15};
  lienzo::rt::PictureBox box{&control, "Picture1", 0, 0, kWidth, kHeight};
};

Stage* stage = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // 2 megapixels: every decoder path, while the cost of a picture of the
  // largest size (its raster filled and stretched, linear in its pixels, not
  // in the input) stays well inside the two seconds under the sanitizers. At
  // 8 megapixels a 439-byte run-length BMP of 2065 x 3328 took 2.4 s, which
  // is the pixel bound's business, not a super-linear parser's.
  lienzo::rt::picture::SetMaxPixelsForFuzzing(int64_t{1} << 21);
  stage = new Stage();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lienzo;
  const int32_t before = gdi::testing::LiveObjectsTotal();
  try {
    ole::PicturePtr loaded = rt::LoadPicture(rt::PictureSource::Memory(data, size));
    int32_t palette = 0;
    const gdi::HBITMAP copy =
        CopyBitmap(loaded->Handle(), 0, kWidth, kHeight, 0, gdi::HALFTONE, palette, 0);
    stage->box.SetPicture(HandleToPicture(copy, -1, 0, -1));
    const rt::Snapshot shown = stage->control.Compose();
    if (shown.width != kWidth || shown.height != kHeight ||
        shown.pixels.size() != size_t{kWidth} * kHeight) {
      std::fprintf(stderr, "composed %dx%d\n", shown.width, shown.height);
      std::abort();
    }
  } catch (const rt::Error& e) {
    if (e.number() != rt::err::kInvalidPicture && e.number() != rt::err::kOutOfMemory) {
      std::fprintf(stderr, "unexpected error %d: %s\n", e.number(), e.description().c_str());
      std::abort();
    }
  }
  stage->box.SetPicture(ole::PicturePtr());
  if (gdi::testing::LiveObjectsTotal() != before) {
    std::fprintf(stderr, "drawing objects leaked: %d before, %d after\n", before,
                 gdi::testing::LiveObjectsTotal());
    std::abort();
  }
  return 0;
}
