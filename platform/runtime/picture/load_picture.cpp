#include "platform/runtime/picture/load_picture.h"

#include "platform/core/error.h"
#include "platform/runtime/picture/picture_file.h"
#include "platform/runtime/picture/picture_formats.h"

namespace lienzo::rt {

namespace {

using picture::ByteSpan;

ole::PicturePtr EmptyPicture() {
  ole::PICTDESC desc;
  // These 8 bytes end after the type field, so the description carries no handle.
  desc.cbSizeofstruct = 8;
  desc.picType = ole::PICTYPE_NONE;
  ole::IPicture* pic = nullptr;
  if (ole::OleCreatePictureIndirect(&desc, ole::IID_IPicture, 1, &pic) != rt::S_OK ||
      pic == nullptr)
    Raise(err::kOutOfMemory);
  return ole::PicturePtr(pic);
}

ole::PicturePtr Decode(const uint8_t* data, size_t size, picture::ShownSize shown) {
  const ByteSpan bytes(data, size);
  const picture::PictureFormat* format = picture::SniffFormat(bytes);
  if (format == nullptr) Raise(err::kInvalidPicture);
  return format->decode(bytes, shown);
}

ole::PicturePtr LoadFile(const PictureSource& source, picture::ShownSize shown) {
  // Opening names the file itself, with the system's reason where it has one.
  picture::PictureFile file(source.fileName(), source.followSymlinks());
  try {
    const picture::PictureFormat* format = picture::SniffHead(file.Head(), file.size());
    if (format == nullptr) Raise(err::kInvalidPicture);
    // A picture averaged as it is decoded need not be held whole either.
    if (shown.averaged && format->decodeFile != nullptr) return format->decodeFile(file, shown);
    const picture::PictureBytes bytes = file.ReadWhole();
    return Decode(bytes.data.get(), bytes.size, shown);
  } catch (const Error& e) {
    // Past the opening nothing knows the file by name: the decoders say what
    // was wrong with the bytes, and the file is named after it.
    throw Error(e.number(), e.description() + ": " + source.fileName(), e.source());
  }
}

}  // namespace

ole::PicturePtr LoadPicture(const PictureSource& source, const LoadOptions& options) {
  if (source.empty()) return EmptyPicture();
  const picture::ShownSize shown{options.width, options.height, options.averaged};
  if (source.inMemory()) return Decode(source.data(), source.size(), shown);
  return LoadFile(source, shown);
}

}  // namespace lienzo::rt
