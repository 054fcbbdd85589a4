#include "platform/runtime/picture/load_picture.h"

#include "platform/core/error.h"
#include "platform/runtime/picture/picture_file.h"
#include "platform/runtime/picture/picture_formats.h"

namespace lienzo::rt {

namespace {

using picture::ByteSpan;

ole::PicturePtr EmptyPicture() {
  ole::PICTDESC desc;
  desc.cbSizeofstruct = 8;
  desc.picType = ole::PICTYPE_NONE;
  ole::IPicture* pic = nullptr;
  if (ole::OleCreatePictureIndirect(&desc, ole::IID_IPicture, 1, &pic) != rt::S_OK ||
      pic == nullptr)
    Raise(err::kOutOfMemory);
  return ole::PicturePtr(pic);
}

ole::PicturePtr Decode(const uint8_t* data, size_t size, picture::ShownSize shown) {
  if (data == nullptr || size == 0) Raise(err::kInvalidPicture);
  const ByteSpan bytes(data, size);
  const picture::PictureFormat* format = picture::SniffFormat(bytes);
  if (format == nullptr) Raise(err::kInvalidPicture);
  return format->decode(bytes, shown);
}

ole::PicturePtr Load(const std::string& fileName, picture::ShownSize shown, bool followSymlinks) {
  if (fileName.empty()) return EmptyPicture();
  try {
    picture::PictureFile file(fileName, followSymlinks);
    const picture::PictureFormat* format = picture::SniffHead(file.Head(), file.size());
    if (format == nullptr) Raise(err::kInvalidPicture);
    // A picture averaged as it is decoded need not be held whole either.
    if (shown.averaged && format->decodeFile != nullptr) return format->decodeFile(file, shown);
    const picture::PictureBytes bytes = file.ReadWhole();
    return Decode(bytes.data.get(), bytes.size, shown);
  } catch (const Error& e) {
    // "Invalid picture" alone does not say which file; one that names it
    // already is passed on as it is.
    if (e.description() != DescribeError(e.number())) throw;
    throw Error(e.number(), e.description() + ": " + fileName, e.source());
  }
}

}  // namespace

ole::PicturePtr LoadPictureFromMemory(const uint8_t* data, size_t size) {
  return Decode(data, size, {});
}

ole::PicturePtr LoadPicture(const std::string& fileName) {
  return Load(fileName, {}, true);
}

ole::PicturePtr LoadPicture(const std::string& fileName, int32_t width, int32_t height) {
  return Load(fileName, {width, height}, true);
}

ole::PicturePtr LoadShownPicture(const std::string& fileName, int32_t width, int32_t height) {
  return Load(fileName, {width, height, true}, true);
}

ole::PicturePtr LoadOwnShownPicture(const std::string& fileName, int32_t width, int32_t height) {
  return Load(fileName, {width, height, true}, false);
}

}  // namespace lienzo::rt
