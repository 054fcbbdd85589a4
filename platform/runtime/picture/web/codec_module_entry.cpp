// One decoder of the loader's table as a WebAssembly module of its own, which
// the page fetches only when it first shows a picture of that kind
// (codec_bridge.h is the other side). The decoder is the native one, built
// with its codec: the picture comes back upright and in sRGB, as natively,
// in a raster of this module's memory that the main module copies out.
//
// LIENZO_CODEC_DECODE names the decoder, LIENZO_CODEC_HEADER its header
// (codec_modules.cmake sets both).
#include <emscripten.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include LIENZO_CODEC_HEADER
#include "platform/core/error.h"
#include "platform/runtime/picture/raster.h"

namespace {

using lienzo::rt::picture::BufferRaster;
using lienzo::rt::picture::ByteSpan;
using lienzo::rt::picture::DecodeResult;
using lienzo::rt::picture::DecodeStatus;
using lienzo::rt::picture::ShownSize;

// What the main module reads, as 32-bit fields in this order.
struct CodecOutput {
  int32_t status = 2;  // 0 decoded, 1 cut short, 2 refused by the codec, 3 failed (number)
  int32_t number = 0;  // the failure's error number (7, 481, ...)
  int32_t transparent = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  const uint8_t* pixels = nullptr;  // BGRA, top row first
  const char* description = "";
  void* owner = nullptr;
};

struct Decode {
  CodecOutput out;
  BufferRaster raster;
  std::string description;
};

void Fail(Decode& d, const lienzo::rt::Error& e) {
  d.out.status = 3;
  d.out.number = e.number();
  d.description = e.description();
  d.out.description = d.description.c_str();
}

}  // namespace

extern "C" {

// Decodes `size` bytes at `data` for a picture shown at `shownWidth` x
// `shownHeight` (0 x 0: full size); the result stays until lienzo_codec_free.
// Null only when there is no memory even for the result.
EMSCRIPTEN_KEEPALIVE CodecOutput* lienzo_codec_decode(const uint8_t* data, uint32_t size,
                                                      int32_t shownWidth, int32_t shownHeight) {
  errno = 0;
  std::unique_ptr<Decode> d(new (std::nothrow) Decode);
  if (!d) return nullptr;
  d->out.owner = d.get();
  try {
    // Never averaged here: this module keeps the picture whole, and the main
    // module streams its rows into the shown copy.
    d->raster.shown = ShownSize{shownWidth, shownHeight, false};
    const DecodeResult result = LIENZO_CODEC_DECODE(ByteSpan(data, size), d->raster);
    const lienzo::rt::picture::Raster& r = d->raster.raster();
    if (result.status == DecodeStatus::kIncomplete) {
      d->out.status = 1;
    } else if (result.status == DecodeStatus::kOk && r.top != nullptr) {
      d->out.status = 0;
      d->out.transparent = result.transparent ? 1 : 0;
      d->out.width = r.width;
      d->out.height = r.height;
      d->out.stride = static_cast<int32_t>(r.stride);
      d->out.pixels = r.top;
    }
  } catch (...) {
    try {
      Fail(*d, lienzo::rt::CaughtError("Lienzo"));
    } catch (...) {
      d->out.status = 3;
      d->out.number = lienzo::rt::err::kOutOfMemory;
    }
  }
  return &d.release()->out;
}

EMSCRIPTEN_KEEPALIVE void lienzo_codec_free(CodecOutput* out) {
  if (out) delete static_cast<Decode*>(out->owner);
}

// Whether an allocation failed in the last decode (the allocator sets ENOMEM
// as it returns null). Some codecs stop the module when they cannot have the
// memory for a plane (a trap, not an error they return); asked after such a
// trap, this tells a picture larger than a 32-bit module can hold (7, as
// natively when memory runs out) from a codec that failed otherwise.
EMSCRIPTEN_KEEPALIVE int32_t lienzo_codec_starved() {
  return errno == ENOMEM ? 1 : 0;
}

}  // extern "C"
