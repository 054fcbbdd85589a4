#include "platform/runtime/picture/jxl_decoder.h"

#include <jxl/decode.h>
#include <jxl/resizable_parallel_runner.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/error.h"
#include "platform/runtime/picture/colour_profile.h"
#include "platform/runtime/picture/upright_delivery.h"

namespace lienzo::rt::picture {

namespace {

struct DecoderFree {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
struct RunnerFree {
  void operator()(void* r) const { JxlResizableParallelRunnerDestroy(r); }
};

// Whether the 1:8 image keeps at least three of its pixels per shown pixel on
// both sides of the upright picture. Three, not JPEG's 2.5: libjxl brings
// the block averages back to the full size by a smooth upsampling rather than
// as flat blocks, and at 2.5 the shown pixels already differ from the full
// decode's by more than half a level on average.
constexpr int64_t kEighthMargin = 3;
bool EighthIsEnough(int64_t w, int64_t h, ShownSize shown) {
  if (!shown.known()) return false;
  return w / 8 >= shown.width * kEighthMargin && h / 8 >= shown.height * kEighthMargin;
}

// Where the decoder's RGBA pixels go: the sink's own raster when it is
// packed and takes the picture whole, else a buffer handed on afterwards.
struct Output {
  BufferRaster buffer;
  Raster raster;
  bool direct = false;
};

bool SetOutput(JxlDecoder* d, int32_t w, int32_t h, RasterSink& sink, Output* out) {
  static constexpr JxlPixelFormat kFormat = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  size_t size = 0;
  if (JxlDecoderImageOutBufferSize(d, &kFormat, &size) != JXL_DEC_SUCCESS ||
      size != size_t{4} * static_cast<size_t>(w) * static_cast<size_t>(h))
    return false;
  if (!sink.shown.averaged) {
    out->raster = sink.Allocate(w, h);
    out->direct = out->raster.stride == ptrdiff_t{4} * w;
  }
  if (!out->direct) out->raster = out->buffer.Allocate(w, h);
  return JxlDecoderSetImageOutBuffer(d, &kFormat, out->raster.top, size) == JXL_DEC_SUCCESS;
}

// The CICP code points of a colour space libjxl names (sRGB, Display P3 and
// BT.2100 primaries with D65, a named transfer), so that the named ones take
// the same conversions as AVIF's and HEIC's; false for any other.
bool NamedCicp(const JxlColorEncoding& e, Cicp* cicp) {
  if (e.color_space != JXL_COLOR_SPACE_RGB || e.white_point != JXL_WHITE_POINT_D65) return false;
  switch (e.primaries) {
    case JXL_PRIMARIES_SRGB:
      cicp->primaries = 1;
      break;
    case JXL_PRIMARIES_P3:
      cicp->primaries = 12;
      break;
    case JXL_PRIMARIES_2100:
      cicp->primaries = 9;
      break;
    default:
      return false;
  }
  switch (e.transfer_function) {
    case JXL_TRANSFER_FUNCTION_709:
    case JXL_TRANSFER_FUNCTION_LINEAR:
    case JXL_TRANSFER_FUNCTION_SRGB:
    case JXL_TRANSFER_FUNCTION_PQ:
    case JXL_TRANSFER_FUNCTION_HLG:
      cicp->transfer = static_cast<int32_t>(e.transfer_function);  // the same numbers
      return true;
    default:
      return false;
  }
}

// The colour space of the pixels libjxl hands over (for a lossy picture,
// the one it converts its internal colours to): by name where libjxl names
// it, else as the profile it gives for it; null where that is sRGB or cannot
// be used. (libjxl's own profile for a named sRGB is not lcms2's sRGB to the
// level, so the name is asked first.)
ColourTransformPtr Colour(const JxlDecoder* d, const JxlBasicInfo& info) {
  JxlColorEncoding named{};
  Cicp cicp;
  if (JxlDecoderGetColorAsEncodedProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &named) ==
      JXL_DEC_SUCCESS) {
    if (named.color_space == JXL_COLOR_SPACE_GRAY &&
        (named.transfer_function == JXL_TRANSFER_FUNCTION_SRGB ||
         named.transfer_function == JXL_TRANSFER_FUNCTION_709))
      return nullptr;
    if (NamedCicp(named, &cicp)) return ColourTransform::FromCicp(cicp);
  }
  size_t size = 0;
  if (JxlDecoderGetICCProfileSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
          JXL_DEC_SUCCESS ||
      size == 0 || size > (size_t{64} << 20))
    return nullptr;
  std::vector<uint8_t> icc(size);
  if (JxlDecoderGetColorAsICCProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, icc.data(), size) !=
      JXL_DEC_SUCCESS)
    return nullptr;
  return ColourTransform::FromIcc(
      icc, info.num_color_channels == 1 ? ColourSamples::kGreyBgra : ColourSamples::kBgra);
}

}  // namespace

DecodeResult DecodeJxl(ByteSpan data, RasterSink& sink) {
  const std::unique_ptr<JxlDecoder, DecoderFree> decoder(JxlDecoderCreate(nullptr));
  const std::unique_ptr<void, RunnerFree> runner(JxlResizableParallelRunnerCreate(nullptr));
  if (!decoder || !runner) Raise(err::kOutOfMemory);
  JxlDecoder* d = decoder.get();
  if (JxlDecoderSetParallelRunner(d, JxlResizableParallelRunner, runner.get()) != JXL_DEC_SUCCESS ||
      JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                       JXL_DEC_FRAME_PROGRESSION | JXL_DEC_FULL_IMAGE) !=
          JXL_DEC_SUCCESS ||
      JxlDecoderSetUnpremultiplyAlpha(d, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetProgressiveDetail(d, kDC) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(d, data.data(), data.size()) != JXL_DEC_SUCCESS)
    return Invalid();
  JxlDecoderCloseInput(d);

  JxlBasicInfo info{};
  int32_t w = 0, h = 0;
  bool eighth = false;
  Output out;
  ColourTransformPtr colour;
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(d);
    if (status == JXL_DEC_BASIC_INFO) {
      if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS) return Invalid();
      // The size is as stored; orientations 5 to 8 show it across the diagonal.
      const bool swap = info.orientation >= JXL_ORIENT_TRANSPOSE;
      CheckRasterSize(swap ? info.ysize : info.xsize, swap ? info.xsize : info.ysize);
      w = static_cast<int32_t>(swap ? info.ysize : info.xsize);
      h = static_cast<int32_t>(swap ? info.xsize : info.ysize);
      eighth = EighthIsEnough(w, h, sink.shown);
      JxlResizableParallelRunnerSetThreads(
          runner.get(),
          std::min<size_t>(JxlResizableParallelRunnerSuggestThreads(info.xsize, info.ysize),
                           std::clamp(std::thread::hardware_concurrency(), 1u, 8u)));
    } else if (status == JXL_DEC_COLOR_ENCODING) {
      colour = Colour(d, info);
    } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      if (w == 0 || !SetOutput(d, w, h, sink, &out)) return Invalid();
    } else if (status == JXL_DEC_FRAME_PROGRESSION) {
      // The block averages of a lossy frame are in: enough for a picture
      // shown this small, and the rest of the frame is not decoded.
      if (eighth && JxlDecoderGetIntendedDownsamplingRatio(d) == 8 &&
          JxlDecoderFlushImage(d) == JXL_DEC_SUCCESS)
        break;
    } else if (status == JXL_DEC_FULL_IMAGE) {
      break;  // the first frame
    } else if (status == JXL_DEC_NEED_MORE_INPUT) {
      return Incomplete();
    } else {
      // An error, or the end of a file that held no frame.
      return Invalid();
    }
  }
  if (out.raster.top == nullptr) return Invalid();
  const bool transparent = info.alpha_bits > 0;
  if (out.direct) {
    for (int32_t y = 0; y < out.raster.height; ++y) SwapRedBlue(out.raster.Row(y), w);
    ConvertRows(out.raster, colour.get());
    return Decoded(transparent);
  }
  DeliverUpright(out.raster, gdi::kIdentity, ChannelOrder::kRgba, transparent, colour.get(), sink);
  return Decoded(transparent);
}

}  // namespace lienzo::rt::picture
