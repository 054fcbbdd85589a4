#include "platform/runtime/picture/avif_decoder.h"

#include <avif/avif.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "platform/core/error.h"
#include "platform/runtime/picture/colour_profile.h"
#include "platform/runtime/picture/heif_container.h"
#include "platform/runtime/picture/upright_delivery.h"

namespace lienzo::rt::picture {

namespace {

struct DecoderFree {
  void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};

DecodeResult Failed(avifResult result) {
  return result == AVIF_RESULT_TRUNCATED_DATA ? Incomplete() : Invalid();
}

int32_t Orientation(const avifImage& image) {
  const bool rotated = (image.transformFlags & AVIF_TRANSFORM_IROT) != 0;
  const bool mirrored = (image.transformFlags & AVIF_TRANSFORM_IMIR) != 0;
  if (rotated || mirrored) {
    return ContainerOrientation(rotated ? image.irot.angle : 0, mirrored,
                                mirrored && image.imir.mode == 0);
  }
  return ExifItemOrientation(ByteSpan(image.exif.data, image.exif.size));
}

// The picture's own colour space: its ICC profile, else its CICP code points;
// null where it is sRGB already or cannot be used.
ColourTransformPtr Colour(const avifImage& image) {
  if (image.icc.size > 0) {
    const bool grey = image.yuvFormat == AVIF_PIXEL_FORMAT_YUV400;
    return ColourTransform::FromIcc(ByteSpan(image.icc.data, image.icc.size),
                                    grey ? ColourSamples::kGreyBgra : ColourSamples::kBgra);
  }
  return ColourTransform::FromCicp({static_cast<int32_t>(image.colorPrimaries),
                                    static_cast<int32_t>(image.transferCharacteristics),
                                    static_cast<int32_t>(image.matrixCoefficients)});
}

// dav1d decodes on several threads; a handful is where it stops gaining on
// a single picture.
int Threads() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

}  // namespace

DecodeResult DecodeAvif(ByteSpan data, RasterSink& sink) {
  const std::unique_ptr<avifDecoder, DecoderFree> decoder(avifDecoderCreate());
  if (!decoder) Raise(err::kOutOfMemory);
  avifDecoder* d = decoder.get();
  d->maxThreads = Threads();
  d->ignoreXMP = AVIF_TRUE;
  // The loader's bounds are libavif's too (it refuses larger values), and
  // dav1d's, so an AV1 frame larger than they allow is never decoded.
  // libavif refuses a container declaring more as a malformed file: the
  // declaration is then read here, for the loader's own error (7).
  d->imageDimensionLimit = static_cast<uint32_t>(kMaxDimension);
  d->imageSizeLimit = static_cast<uint32_t>(MaxPixels());
  d->strictFlags = AVIF_STRICT_DISABLED;
  avifResult result = avifDecoderSetIOMemory(d, data.data(), data.size());
  if (result != AVIF_RESULT_OK) return Failed(result);
  result = avifDecoderParse(d);
  if (result != AVIF_RESULT_OK) {
    CheckDeclaredSizes(data);
    return Failed(result);
  }
  CheckRasterSize(d->image->width, d->image->height);
  // A sequence shows its first frame.
  result = avifDecoderNextImage(d);
  if (result != AVIF_RESULT_OK) return Failed(result);
  const avifImage& image = *d->image;
  CheckRasterSize(image.width, image.height);

  const int32_t orientation = Orientation(image);
  const ColourTransformPtr colour = Colour(image);
  const bool transparent = image.alphaPlane != nullptr;
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, d->image);
  rgb.format = AVIF_RGB_FORMAT_BGRA;
  rgb.depth = 8;
  rgb.alphaPremultiplied = AVIF_FALSE;
  // libyuv's conversion from more than 8 bits rounds up to 2 levels off;
  // libavif's own is exact (and what its tools write).
  rgb.avoidLibYUV = image.depth > 8 ? AVIF_TRUE : AVIF_FALSE;
  const int32_t w = static_cast<int32_t>(image.width);
  const int32_t h = static_cast<int32_t>(image.height);
  // Upright as stored and shown whole: straight into the sink's raster.
  if (orientation == 1 && !sink.shown.averaged) {
    const Raster r = sink.Allocate(w, h);
    if (r.stride <= 0) return Invalid();
    rgb.pixels = r.top;
    rgb.rowBytes = static_cast<uint32_t>(r.stride);
    if (avifImageYUVToRGB(d->image, &rgb) != AVIF_RESULT_OK) return Invalid();
    ConvertRows(r, colour.get());
    return Decoded(transparent);
  }
  BufferRaster stored;
  const Raster r = stored.Allocate(w, h);
  rgb.pixels = r.top;
  rgb.rowBytes = static_cast<uint32_t>(r.stride);
  if (avifImageYUVToRGB(d->image, &rgb) != AVIF_RESULT_OK) return Invalid();
  DeliverUpright(r, gdi::FromExifTag(orientation), ChannelOrder::kBgra, transparent, colour.get(),
                 sink);
  return Decoded(transparent);
}

}  // namespace lienzo::rt::picture
