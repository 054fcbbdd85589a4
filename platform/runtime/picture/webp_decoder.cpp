#include "platform/runtime/picture/webp_decoder.h"

#include <webp/decode.h>

#include <cstring>

#include "platform/core/byte_reader.h"
#include "platform/runtime/picture/colour_profile.h"

namespace lienzo::rt::picture {

bool SniffWebp(ByteSpan data) {
  return data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 &&
         std::memcmp(data.data() + 8, "WEBP", 4) == 0;
}

namespace {

DecodeResult Failed(VP8StatusCode status) {
  return status == VP8_STATUS_NOT_ENOUGH_DATA ? Incomplete() : Invalid();
}

// The size libwebp's own area-averaging rescaler should deliver: the margin
// times the shown size, when that is at most half the picture on both sides.
// A picture with alpha is never scaled by libwebp: it averages colours before
// they are composed over the background, which would shift the result.
bool ScaledSize(const WebPBitstreamFeatures& f, ShownSize shown, int32_t* w, int32_t* h) {
  if (!shown.known() || f.has_alpha) return false;
  const int64_t sw = shown.width * kShrinkMarginNumerator / kShrinkMarginDenominator;
  const int64_t sh = shown.height * kShrinkMarginNumerator / kShrinkMarginDenominator;
  if (sw * 2 > f.width || sh * 2 > f.height) return false;
  *w = static_cast<int32_t>(sw);
  *h = static_cast<int32_t>(sh);
  return true;
}

// The payload of the extended format's ICCP chunk, or empty. The chunks
// follow the 12-byte RIFF header, each a tag, a little-endian size and the
// payload padded to an even length; one that runs past the file ends the walk.
ByteSpan IccChunk(ByteSpan data) {
  const ByteReader r(data);
  uint64_t at = 12;
  while (at + 8 <= data.size()) {
    uint32_t size = 0;
    if (!r.U32(static_cast<size_t>(at + 4), &size)) break;
    const uint64_t payload = at + 8;
    if (payload + size > data.size()) break;
    if (std::memcmp(data.data() + at, "ICCP", 4) == 0)
      return data.subspan(static_cast<size_t>(payload), size);
    at = payload + size + (size & 1);
  }
  return {};
}

}  // namespace

DecodeResult DecodeWebp(ByteSpan data, RasterSink& sink) {
  WebPDecoderConfig config;
  if (WebPInitDecoderConfig(&config) == 0) return Invalid();
  const VP8StatusCode features = WebPGetFeatures(data.data(), data.size(), &config.input);
  if (features != VP8_STATUS_OK) return Failed(features);
  if (config.input.has_animation) return Invalid();
  CheckRasterSize(config.input.width, config.input.height);
  int32_t width = config.input.width;
  int32_t height = config.input.height;
  if (ScaledSize(config.input, sink.shown, &width, &height)) {
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
  }
  const Raster r = sink.Allocate(width, height);
  if (r.stride <= 0) return Invalid();
  // libwebp writes straight into the raster: no intermediate copy, nothing
  // of its own to free afterwards.
  config.output.colorspace = MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = r.top;
  config.output.u.RGBA.stride = static_cast<int>(r.stride);
  config.output.u.RGBA.size = static_cast<size_t>(r.stride) * static_cast<size_t>(r.height);
  const VP8StatusCode decoded = WebPDecode(data.data(), data.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (decoded != VP8_STATUS_OK) return Failed(decoded);
  // The rows at the scale they were decoded at, as the decoder gave them.
  if (const ColourTransformPtr colour =
          ColourTransform::FromIcc(IccChunk(data), ColourSamples::kBgra))
    for (int32_t y = 0; y < r.height; ++y) colour->Apply(r.Row(y), r.width);
  return Decoded(config.input.has_alpha != 0);
}

}  // namespace lienzo::rt::picture
