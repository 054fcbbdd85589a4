// In the page, the decoders of the formats that most pages never show live in
// modules of their own (codec_bridge.h); the loader's table and the as-shown
// upload call them by their native names. A format whose module this build
// does not make (LIENZO_CODEC_MODULE_NAME unset, see codec_modules.cmake) is
// refused as a picture the loader cannot read: 481.
#include "platform/runtime/picture/avif_decoder.h"
#include "platform/runtime/picture/heic_decoder.h"
#include "platform/runtime/picture/jxl_decoder.h"
#include "platform/runtime/picture/web/codec_bridge.h"

#ifndef LIENZO_CODEC_MODULE_AVIF
#define LIENZO_CODEC_MODULE_AVIF 0
#endif
#ifndef LIENZO_CODEC_MODULE_HEIC
#define LIENZO_CODEC_MODULE_HEIC 0
#endif
#ifndef LIENZO_CODEC_MODULE_JXL
#define LIENZO_CODEC_MODULE_JXL 0
#endif

namespace lienzo::rt::picture {

namespace {

template <bool kBuilt>
DecodeResult InModule(const char* name, ByteSpan data, RasterSink& sink) {
  if constexpr (kBuilt) {
    return DecodeInCodecModule(name, data, sink);
  } else {
    return Invalid();
  }
}

}  // namespace

DecodeResult DecodeAvif(ByteSpan data, RasterSink& sink) {
  return InModule<LIENZO_CODEC_MODULE_AVIF != 0>("avif", data, sink);
}

DecodeResult DecodeHeic(ByteSpan data, RasterSink& sink) {
  return InModule<LIENZO_CODEC_MODULE_HEIC != 0>("heic", data, sink);
}

DecodeResult DecodeJxl(ByteSpan data, RasterSink& sink) {
  return InModule<LIENZO_CODEC_MODULE_JXL != 0>("jxl", data, sink);
}

}  // namespace lienzo::rt::picture
