#include "platform/runtime/picture/heic_decoder.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/error.h"
#include "platform/runtime/picture/colour_profile.h"
#include "platform/runtime/picture/heif_container.h"
#include "platform/runtime/picture/upright_delivery.h"

namespace lienzo::rt::picture {

namespace {

struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

DecodeResult Failed(const heif_error& error) {
  // libheif's own size limit (see MaxSide) is the loader's bound.
  if (error.code == heif_error_Memory_allocation_error ||
      error.subcode == heif_suberror_Security_limit_exceeded)
    Raise(err::kOutOfMemory);
  return error.subcode == heif_suberror_End_of_data ? Incomplete() : Invalid();
}

// The EXIF orientation of the picture's first Exif block; 1 when it has none.
int32_t ExifOrientation(const heif_image_handle* handle) {
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) != 1) return 1;
  const size_t size = heif_image_handle_get_metadata_size(handle, id);
  // An orientation sits in the first IFD: a huge block is not read whole.
  if (size == 0 || size > (size_t{1} << 20)) return 1;
  std::vector<uint8_t> block(size);
  if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return 1;
  return ExifItemOrientation(block);
}

// The picture's own colour space: its ICC profile, else its CICP code points
// (nclx); null where it is sRGB already or cannot be used.
ColourTransformPtr Colour(const heif_image_handle* handle) {
  switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
      const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
      if (size == 0 || size > (size_t{64} << 20)) return nullptr;
      std::vector<uint8_t> icc(size);
      if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
        return nullptr;
      return ColourTransform::FromIcc(icc, ColourSamples::kBgra);
    }
    case heif_color_profile_type_nclx: {
      heif_color_profile_nclx* nclx = nullptr;
      if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok ||
          nclx == nullptr)
        return nullptr;
      const Cicp cicp{static_cast<int32_t>(nclx->color_primaries),
                      static_cast<int32_t>(nclx->transfer_characteristics),
                      static_cast<int32_t>(nclx->matrix_coefficients)};
      heif_nclx_color_profile_free(nclx);
      return ColourTransform::FromCicp(cicp);
    }
    default:
      return nullptr;
  }
}

int MaxSide() {
  const auto side = static_cast<int64_t>(std::sqrt(static_cast<double>(MaxPixels())));
  return static_cast<int>(std::min(side, kMaxDimension));
}

}  // namespace

DecodeResult DecodeHeic(ByteSpan data, RasterSink& sink) {
  const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  if (!context) Raise(err::kOutOfMemory);
  // libheif bounds each side, not the picture, and allocates a grid's whole
  // canvas from the grid's own description before any tile is decoded: the
  // side whose square is the loader's pixel bound keeps that canvas within
  // the bound (a wider panorama is refused with 7, as any picture over it).
  heif_context_set_maximum_image_size_limit(context.get(), MaxSide());
  heif_context_set_max_decoding_threads(
      context.get(), static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)));
  heif_error error =
      heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr);
  if (error.code != heif_error_Ok) return Failed(error);
  heif_image_handle* rawHandle = nullptr;
  error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
  if (error.code != heif_error_Ok) return Failed(error);
  const std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
  // Both the stored size and the size after the container's transforms.
  CheckRasterSize(heif_image_handle_get_ispe_width(handle.get()),
                  heif_image_handle_get_ispe_height(handle.get()));
  CheckRasterSize(heif_image_handle_get_width(handle.get()),
                  heif_image_handle_get_height(handle.get()));
  const bool transparent = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  // The container's turn is libheif's; an EXIF orientation only speaks for
  // a file whose container says nothing.
  const int32_t orientation = HasContainerTurn(data) ? 1 : ExifOrientation(handle.get());

  const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) Raise(err::kOutOfMemory);
  options->convert_hdr_to_8bit = 1;
  heif_image* rawImage = nullptr;
  error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                            heif_chroma_interleaved_RGBA, options.get());
  if (error.code != heif_error_Ok) return Failed(error);
  const std::unique_ptr<heif_image, ImageFree> image(rawImage);
  const int32_t w = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int32_t h = heif_image_get_height(image.get(), heif_channel_interleaved);
  CheckRasterSize(w, h);
  int stride = 0;
  const uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (plane == nullptr || stride < w * 4 ||
      heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
    return Invalid();
  // libheif's plane is only read: the turn writes into the sink.
  const Raster stored{const_cast<uint8_t*>(plane), stride, w, h};
  const ColourTransformPtr colour = Colour(handle.get());
  DeliverUpright(stored, gdi::FromExifTag(orientation), ChannelOrder::kRgba, transparent,
                 colour.get(), sink);
  return Decoded(transparent);
}

}  // namespace lienzo::rt::picture
