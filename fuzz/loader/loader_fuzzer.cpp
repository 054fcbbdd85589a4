// Any bytes through every decoder: no crash, hang or leak. A failure must be
// the loader's own error, and every drawing object a picture made must be
// gone once the picture is released.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/gdi/gdi_access.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/core/error.h"
#include "platform/runtime/picture/load_picture.h"
#include "platform/runtime/picture/raster.h"

namespace {

// Touch every pixel, so a raster that is shorter than it claims shows up
// under AddressSanitizer here rather than later in the copy step.
uint32_t Checksum(const lienzo::ole::PicturePtr& pic) {
  using namespace lienzo;
  gdi::PixelView view;
  if (pic->Type() != ole::PICTYPE_BITMAP || !gdi::AccessPixels(pic->Handle(), &view)) return 0;
  uint32_t sum = 0;
  for (int32_t y = 0; y < view.height; ++y) {
    const uint8_t* row = view.top + ptrdiff_t{view.stride} * y;
    for (int32_t x = 0; x < view.width * 4; ++x) sum = sum * 31 + row[x];
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // 4 megapixels: big enough for every decoder path, small enough that a
  // forged giant does not turn each run into a second-long allocation.
  lienzo::rt::picture::SetMaxPixelsForFuzzing(int64_t{1} << 22);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lienzo;
  const int32_t before = gdi::testing::LiveObjectsTotal();
  try {
    ole::PicturePtr pic = rt::LoadPictureFromMemory(data, size);
    if (!pic || (pic->Type() != ole::PICTYPE_NONE && pic->Handle() == 0)) {
      std::fprintf(stderr, "a picture without its handle\n");
      std::abort();
    }
    volatile uint32_t sink = Checksum(pic);
    (void)sink;
  } catch (const rt::Error& e) {
    if (e.number() != rt::err::kInvalidPicture && e.number() != rt::err::kOutOfMemory) {
      std::fprintf(stderr, "unexpected error %d\n", e.number());
      std::abort();
    }
  }
  if (gdi::testing::LiveObjectsTotal() != before) {
    std::fprintf(stderr, "drawing objects leaked: %d before, %d after\n", before,
                 gdi::testing::LiveObjectsTotal());
    std::abort();
  }
  return 0;
}
