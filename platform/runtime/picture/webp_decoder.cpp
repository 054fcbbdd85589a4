#include "platform/runtime/picture/webp_decoder.h"

#include <webp/decode.h>

#include <algorithm>
#include <cstring>

#include "platform/core/byte_reader.h"
#include "platform/runtime/picture/colour_profile.h"
#include "platform/runtime/picture/picture_background.h"

namespace lienzo::rt::picture {

bool SniffWebp(ByteSpan data) {
  return data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 &&
         std::memcmp(data.data() + 8, "WEBP", 4) == 0;
}

namespace {

DecodeResult Failed(VP8StatusCode status) {
  return status == VP8_STATUS_NOT_ENOUGH_DATA ? Incomplete() : Invalid();
}

// What libwebp holds of its own while it decodes, besides the pixels it
// writes: a lossless picture whole, as 32-bit pixels (a back reference may
// reach any earlier pixel), and a lossy picture's alpha plane whole, a byte
// a pixel; a lossy picture's colour goes a row of macroblocks at a time.
int64_t CodecBytes(const WebPBitstreamFeatures& f) {
  const int64_t pixels = int64_t{f.width} * int64_t{f.height};
  if (f.format == 2) return pixels * 4;
  return f.has_alpha ? pixels : 0;
}

// The size libwebp's own area-averaging rescaler should deliver: the margin
// times the shown size, when that is at most half the picture on both sides.
// A picture with alpha is scaled premultiplied, so that what the rescaler
// averages is what the composed picture holds; one that also has a colour
// profile is not (the conversion wants its colours unmixed by alpha).
bool ScaledSize(const WebPBitstreamFeatures& f, ShownSize shown, bool profile, int32_t* w,
                int32_t* h) {
  if (!shown.known() || (f.has_alpha && profile)) return false;
  const int64_t sw = shown.width * kShrinkMarginNumerator / kShrinkMarginDenominator;
  const int64_t sh = shown.height * kShrinkMarginNumerator / kShrinkMarginDenominator;
  if (sw * 2 > f.width || sh * 2 > f.height) return false;
  *w = static_cast<int32_t>(sw);
  *h = static_cast<int32_t>(sh);
  return true;
}

// Premultiplied pixels composed over the picture box's background, as the
// loader composes straight ones: c + bg * (255 - a) / 255.
void ComposePremultiplied(const Raster& r) {
  const uint8_t bg[3] = {gdi::GetBValue(kPictureBackground), gdi::GetGValue(kPictureBackground),
                         gdi::GetRValue(kPictureBackground)};
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* p = r.Row(y);
    for (int32_t x = 0; x < r.width; ++x, p += 4) {
      const int rest = 255 - p[3];
      for (int k = 0; k < 3; ++k)
        p[k] = static_cast<uint8_t>(std::min(255, p[k] + (bg[k] * rest + 127) / 255));
      p[3] = 255;
    }
  }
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
  CheckCodecBytes(CodecBytes(config.input));
  // A profile that cannot be used is as none: the same decode as without it.
  const ColourTransformPtr colour = ColourTransform::FromIcc(IccChunk(data), ColourSamples::kBgra);
  int32_t width = config.input.width;
  int32_t height = config.input.height;
  const bool scaled = ScaledSize(config.input, sink.shown, colour != nullptr, &width, &height);
  if (scaled) {
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
  }
  const bool premultiplied = scaled && config.input.has_alpha != 0;
  const Raster r = sink.Allocate(width, height);
  if (r.stride <= 0) return Invalid();
  // libwebp writes straight into the raster: no intermediate copy, nothing
  // of its own to free afterwards.
  config.output.colorspace = premultiplied ? MODE_bgrA : MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = r.top;
  config.output.u.RGBA.stride = static_cast<int>(r.stride);
  config.output.u.RGBA.size = static_cast<size_t>(r.stride) * static_cast<size_t>(r.height);
  const VP8StatusCode decoded = WebPDecode(data.data(), data.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (decoded != VP8_STATUS_OK) return Failed(decoded);
  if (premultiplied) {
    ComposePremultiplied(r);
    return Decoded(false);
  }
  // The rows at the scale they were decoded at, as the decoder gave them.
  if (colour)
    for (int32_t y = 0; y < r.height; ++y) colour->Apply(r.Row(y), r.width);
  return Decoded(config.input.has_alpha != 0);
}

}  // namespace lienzo::rt::picture
