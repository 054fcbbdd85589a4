// Any bytes as the JPEG to turn: no crash, hang or leak, and a failure is one
// of the errors the transform documents. The last byte chooses the turn, so
// both the lossless path and the one that encodes again are reached.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/asshown/jpeg_markers.h"
#include "platform/asshown/jpeg_turn.h"
#include "platform/core/error.h"
#include "platform/runtime/picture/raster.h"

namespace {

const lienzo::gdi::Orientation kTurns[] = {
    lienzo::gdi::kMirrorLeftRight,  lienzo::gdi::kMirrorTopBottom,         lienzo::gdi::kHalfTurn,
    lienzo::gdi::kQuarterClockwise, lienzo::gdi::kQuarterCounterClockwise, lienzo::gdi::kTranspose,
    lienzo::gdi::kTransverse,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lienzo::rt::picture::SetMaxPixelsForFuzzing(int64_t{1} << 22);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lienzo;
  std::vector<uint8_t> bytes(data, data + size);
  asshown::JpegHead head;
  if (!asshown::ReadJpegHead(bytes, &head)) return 0;
  (void)asshown::EstimateQuality(bytes, head);
  const gdi::Orientation turn = kTurns[size > 0 ? data[size - 1] % 7 : 0];
  try {
    asshown::TurnedJpeg turned = asshown::TurnJpeg(bytes, head, turn);
    asshown::RewriteOrientationUpright(turned.bytes);
  } catch (const rt::Error& e) {
    if (e.number() != rt::err::kInvalidPicture && e.number() != rt::err::kOutOfMemory) {
      std::fprintf(stderr, "unexpected error %d\n", e.number());
      std::abort();
    }
  }
  asshown::RewriteOrientationUpright(bytes);
  return 0;
}
