#pragma once
// The formats the loader knows, in the order it asks them: each one's name,
// its sniff and its decoder. A file is the first format whose sniff takes it.
#include <cstdint>
#include <span>

#include "platform/ole/picture.h"
#include "platform/runtime/picture/picture_file.h"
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
  // For a picture shown averaged: the same decode reading the file as it
  // goes, so the file is never held whole. Null where the decoder needs the
  // whole file. Set only for formats that sniffHead decides exactly and that
  // no earlier format takes by its head, so the head alone picks them.
  ole::PicturePtr (*decodeFile)(PictureFile& file, ShownSize shown);
};

std::span<const PictureFormat> PictureFormats();

// The first format whose sniff takes `data`, or null.
const PictureFormat* SniffFormat(ByteSpan data);
// The first format whose sniffHead takes a file's head, or null (none may be
// a picture).
const PictureFormat* SniffHead(ByteSpan head, uint64_t fileSize);

}  // namespace lienzo::rt::picture
