#pragma once
// The formats the loader knows, in the order it asks them: each one's name,
// its sniff and its decoder. A file is the first format whose sniff takes it.
#include <cstdint>
#include <span>

#include "platform/ole/picture.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

struct PictureFormat {
  const char* name;
  // Whether the whole file `data` is this format.
  bool (*sniff)(ByteSpan data);
  // Whether a file of `fileSize` bytes that begins with `head` (its first
  // kPictureHeadBytes) may be this format; it holds for every file that
  // `sniff` takes, so a file none may be is refused before it is read whole.
  bool (*sniffHead)(ByteSpan head, uint64_t fileSize);
  // The picture of a file that `sniff` took: 481 when it is cut short or its
  // data is refused, 7 over the bounds.
  // `shown` as in RasterSink::shown.
  ole::PicturePtr (*decode)(ByteSpan data, ShownSize shown);
};

std::span<const PictureFormat> PictureFormats();

// The first format whose sniff takes `data`, or null.
const PictureFormat* SniffFormat(ByteSpan data);

}  // namespace lienzo::rt::picture
