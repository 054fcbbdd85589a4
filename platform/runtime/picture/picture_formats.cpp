#include "platform/runtime/picture/picture_formats.h"

#include "platform/core/byte_reader.h"
#include "platform/core/error.h"
#include "platform/runtime/picture/bmp_decoder.h"
#if LIENZO_PICTURE_NEW_CODECS
#include "platform/runtime/picture/avif_decoder.h"
#include "platform/runtime/picture/heic_decoder.h"
#include "platform/runtime/picture/jxl_decoder.h"
#endif
#include "platform/runtime/picture/gif_decoder.h"
#include "platform/runtime/picture/icon_decoder.h"
#include "platform/runtime/picture/jpeg_decoder.h"
#include "platform/runtime/picture/metafile_loader.h"
#include "platform/runtime/picture/picture_background.h"
#include "platform/runtime/picture/png_decoder.h"
#include "platform/runtime/picture/section_raster.h"
#include "platform/runtime/picture/webp_decoder.h"

namespace lienzo::rt::picture {

namespace {

// A raster format's decoder into a bitmap picture: the one place where a
// picture that did not decode whole becomes 481.
template <typename Decode>
ole::PicturePtr DecodedPicture(ShownSize shown, Decode&& decode) {
  SectionRaster section;
  section.shown = shown;
  const bool transparent = RequireDecoded(decode(section));
  if (!section.complete()) Raise(err::kInvalidPicture);
  if (transparent) ComposeOver(section.raster(), kPictureBackground);
  return BitmapPicture(std::move(section));
}

template <DecodeResult (*Decode)(ByteSpan, RasterSink&)>
ole::PicturePtr RasterPicture(ByteSpan data, ShownSize shown) {
  return DecodedPicture(shown, [data](RasterSink& sink) { return Decode(data, sink); });
}

template <DecodeResult (*Decode)(CodecInput&, RasterSink&)>
ole::PicturePtr RasterFromFile(PictureFile& file, ShownSize shown) {
  CodecInput input(file);
  return DecodedPicture(shown, [&input](RasterSink& sink) { return Decode(input, sink); });
}

ole::PicturePtr IconPicture(ByteSpan data, ShownSize) {
  const IconImage image = DecodeIconImage(data);
  ole::PICTDESC desc;
  desc.cbSizeofstruct = 12;
  desc.picType = ole::PICTYPE_ICON;
  desc.handle = BuildIcon(image);
  return WrapOwnedHandle(desc, [](gdi::HANDLE h) { return gdi::DestroyIcon(h) != 0; });
}

// Signatures and fixed headers read no further than kPictureHeadBytes, so
// they decide on the head exactly as on the whole file.
// Pictures that are not rasters have no smaller decode.
template <ole::PicturePtr (*Load)(ByteSpan)>
ole::PicturePtr FullSize(ByteSpan data, ShownSize) {
  return Load(data);
}

template <bool (*Sniff)(ByteSpan)>
bool SniffOnHead(ByteSpan head, uint64_t) {
  return Sniff(head);
}

// The icon's sniff also asks for the whole image directory, which the head
// may not hold; the head can only tell that the directory does not fit.
bool IconMayBe(ByteSpan head, uint64_t fileSize) {
  const ByteReader r(head);
  uint16_t reserved = 1, type = 0, count = 0;
  return r.U16(0, &reserved) && reserved == 0 && r.U16(2, &type) && (type == 1 || type == 2) &&
         r.U16(4, &count) && count > 0 && 6 + uint64_t{count} * 16 <= fileSize;
}

constexpr PictureFormat kFormats[] = {
    {"JPEG", SniffJpeg, SniffOnHead<SniffJpeg>, RasterPicture<DecodeJpeg>,
     RasterFromFile<DecodeJpeg>},
    {"PNG", SniffPng, SniffOnHead<SniffPng>, RasterPicture<DecodePng>, RasterFromFile<DecodePng>},
    {"GIF", SniffGif, SniffOnHead<SniffGif>, RasterPicture<DecodeGif>, RasterFromFile<DecodeGif>},
    {"WebP", SniffWebp, SniffOnHead<SniffWebp>, RasterPicture<DecodeWebp>, nullptr},
    {"BMP", SniffBmp, SniffOnHead<SniffBmp>, RasterPicture<DecodeBmp>, RasterFromFile<DecodeBmp>},
    {"EMF", SniffEmf, SniffOnHead<SniffEmf>, FullSize<LoadEmf>, nullptr},
    {"WMF", SniffWmf, SniffOnHead<SniffWmf>, FullSize<LoadWmf>, nullptr},
    {"ICO", SniffIcon, IconMayBe, IconPicture, nullptr},
#if LIENZO_PICTURE_NEW_CODECS
    // HEIF's file type box: AVIF's brands before the generic ones that HEIC
    // also takes.
    {"AVIF", SniffAvif, SniffOnHead<SniffAvif>, RasterPicture<DecodeAvif>, nullptr},
    {"HEIC", SniffHeic, SniffOnHead<SniffHeic>, RasterPicture<DecodeHeic>, nullptr},
    {"JPEG XL", SniffJxl, SniffOnHead<SniffJxl>, RasterPicture<DecodeJxl>, nullptr},
#endif
};

}  // namespace

std::span<const PictureFormat> PictureFormats() {
  return kFormats;
}

const PictureFormat* SniffHead(ByteSpan head, uint64_t fileSize) {
  for (const PictureFormat& format : kFormats)
    if (format.sniffHead(head, fileSize)) return &format;
  return nullptr;
}

const PictureFormat* SniffFormat(ByteSpan data) {
  for (const PictureFormat& format : kFormats)
    if (format.sniff(data)) return &format;
  return nullptr;
}

}  // namespace lienzo::rt::picture
