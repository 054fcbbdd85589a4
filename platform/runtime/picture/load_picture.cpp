#include "platform/runtime/picture/load_picture.h"

#include "platform/runtime/core/error.h"
#include "platform/runtime/picture/bmp_decoder.h"
#include "platform/runtime/picture/byte_reader.h"
#include "platform/runtime/picture/gif_decoder.h"
#include "platform/runtime/picture/icon_decoder.h"
#include "platform/runtime/picture/jpeg_decoder.h"
#include "platform/runtime/picture/metafile_loader.h"
#include "platform/runtime/picture/picture_file.h"
#include "platform/runtime/picture/png_decoder.h"
#include "platform/runtime/picture/section_raster.h"
#include "platform/runtime/picture/webp_decoder.h"

namespace lienzo::rt {

namespace {

using picture::ByteSpan;

ole::PicturePtr RasterPicture(ByteSpan data, bool (*decode)(ByteSpan, picture::RasterSink&)) {
  picture::SectionRaster section;
  if (decode(data, section)) picture::ComposeOver(section.raster(), picture::kPictureBackground);
  return picture::BitmapPicture(std::move(section));
}

bool DecodeOpaqueJpeg(ByteSpan data, picture::RasterSink& sink) {
  picture::DecodeJpeg(data, sink);
  return false;
}

ole::PicturePtr IconPicture(ByteSpan data) {
  const picture::IconImage image = picture::DecodeIconImage(data);
  ole::PICTDESC desc;
  desc.cbSizeofstruct = 12;
  desc.picType = ole::PICTYPE_ICON;
  desc.handle = picture::BuildIcon(image);
  return picture::WrapOwnedHandle(desc, [](gdi::HANDLE h) { return gdi::DestroyIcon(h) != 0; });
}

ole::PicturePtr EmptyPicture() {
  ole::PICTDESC desc;
  desc.cbSizeofstruct = 8;
  desc.picType = ole::PICTYPE_NONE;
  ole::IPicture* pic = nullptr;
  if (ole::OleCreatePictureIndirect(&desc, ole::IID_IPicture, 1, &pic) != ole::S_OK ||
      pic == nullptr)
    Raise(err::kOutOfMemory);
  return ole::PicturePtr(pic);
}

// Whether a file that begins with `head` and holds `fileSize` bytes may be a
// picture of some format, so that a file which cannot be one is refused
// before it is read whole. It must hold for every file that one of the sniffs
// below accepts: those of the signatures and fixed headers read no further
// than picture::kPictureHeadBytes, so they decide on the head exactly as on
// the whole file. The icon's also asks for the whole image directory, which
// the head may not hold; for it the head can only tell that the directory
// does not fit in the file.
bool MayBePicture(ByteSpan head, uint64_t fileSize) {
  if (picture::SniffJpeg(head) || picture::SniffPng(head) || picture::SniffGif(head) ||
      picture::SniffWebp(head) || picture::SniffBmp(head) || picture::SniffEmf(head) ||
      picture::SniffWmf(head))
    return true;
  // The icon directory's header, and room in the file for its entries.
  const picture::ByteReader r(head);
  uint16_t reserved = 1, type = 0, count = 0;
  return r.U16(0, &reserved) && reserved == 0 && r.U16(2, &type) && (type == 1 || type == 2) &&
         r.U16(4, &count) && count > 0 && 6 + uint64_t{count} * 16 <= fileSize;
}

}  // namespace

ole::PicturePtr LoadPictureFromMemory(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) Raise(err::kInvalidPicture);
  const ByteSpan bytes(data, size);
  if (picture::SniffJpeg(bytes)) return RasterPicture(bytes, DecodeOpaqueJpeg);
  if (picture::SniffPng(bytes)) return RasterPicture(bytes, picture::DecodePng);
  if (picture::SniffGif(bytes)) return RasterPicture(bytes, picture::DecodeGif);
  if (picture::SniffWebp(bytes)) return RasterPicture(bytes, picture::DecodeWebp);
  if (picture::SniffBmp(bytes)) return RasterPicture(bytes, picture::DecodeBmp);
  if (picture::SniffEmf(bytes)) return picture::LoadEmf(bytes);
  if (picture::SniffWmf(bytes)) return picture::LoadWmf(bytes);
  if (picture::SniffIcon(bytes)) return IconPicture(bytes);
  Raise(err::kInvalidPicture);
}

ole::PicturePtr LoadPicture(const std::string& fileName) {
  if (fileName.empty()) return EmptyPicture();
  picture::PictureFile file(fileName);
  if (!MayBePicture(file.Head(), file.size())) Raise(err::kInvalidPicture);
  const picture::PictureBytes bytes = file.ReadWhole();
  return LoadPictureFromMemory(bytes.data.get(), bytes.size);
}

}  // namespace lienzo::rt
