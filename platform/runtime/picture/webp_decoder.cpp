#include "platform/runtime/picture/webp_decoder.h"

#include <webp/decode.h>

#include <cstring>

#include "platform/runtime/core/error.h"

namespace lienzo::rt::picture {

bool SniffWebp(ByteSpan data) {
  return data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 &&
         std::memcmp(data.data() + 8, "WEBP", 4) == 0;
}

bool DecodeWebp(ByteSpan data, RasterSink& sink) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK ||
      features.has_animation)
    Raise(err::kInvalidPicture);
  CheckRasterSize(features.width, features.height);
  const Raster r = sink.Allocate(features.width, features.height);
  if (r.stride <= 0) Raise(err::kInvalidPicture);
  const size_t bytes = static_cast<size_t>(r.stride) * static_cast<size_t>(r.height);
  // libwebp writes straight into the raster: no intermediate copy.
  if (WebPDecodeBGRAInto(data.data(), data.size(), r.top, bytes, static_cast<int>(r.stride)) ==
      nullptr)
    Raise(err::kInvalidPicture);
  return features.has_alpha != 0;
}

}  // namespace lienzo::rt::picture
