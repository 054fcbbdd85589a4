#pragma once
// The run time's picture loader: a picture file as a picture object.
//
// The format is told by the file's first bytes, never by its name:
//   JPEG (libjpeg-turbo), PNG (libpng), GIF (giflib, first frame), WebP
//   (libwebp, still images), BMP (1/4/8/16/24/32 bits, RLE4/RLE8, bit fields,
//   OS/2 core, V4 and V5 headers), icons and cursors (.ico/.cur), Windows
//   metafiles (with or without the placeable header) and enhanced metafiles;
//   natively (not in the page's module) also AVIF (libavif with dav1d; first
//   frame of a sequence), HEIC (libheif with libde265; the primary picture)
//   and JPEG XL (libjxl; first frame of an animation).
//
// What comes back:
//   - Raster formats: PICTYPE_BITMAP holding a 32-bit top-down DIB section
//     (biHeight negative, rows of width * 4 bytes; bytes blue, green, red and
//     0xFF), no palette. Transparent and partly transparent pixels are
//     composed over the picture box's background, the system window colour
//     (white, 0xFFFFFF): c' = (c * a + 255 * (255 - a) + 127) / 255.
//     A JPEG's EXIF orientation (1..8) is applied, so the picture is upright;
//     the file is not changed. So are an AVIF's or HEIC's rotation and mirror
//     properties ('irot', 'imir'; the EXIF orientation only when the file has
//     neither) and a JPEG XL's codestream orientation. A GIF shows its first frame on its logical
//     screen; what the frame leaves uncovered is background. An animated
//     WebP is refused (481). BMP: colour indices past the table are black,
//     pixels that run-length data skips take colour 0, and an alpha mask
//     whose bits are clear everywhere means an opaque picture.
//   - Icons and cursors: PICTYPE_ICON, built from the largest (then deepest)
//     image in the file; transparent where its alpha is 0 (32-bit and PNG
//     images with alpha) or its AND mask is set.
//   - .wmf: PICTYPE_METAFILE with its extents in pixels (96 per inch, from
//     the placeable header; without one, where its drawing ends);
//     .emf: PICTYPE_ENHMETAFILE.
//   - An empty file name: a picture object of type PICTYPE_NONE whose handle
//     is 0 (it holds no bitmap).
// The picture object owns its handle and destroys it when released.
//
// Colour: a picture that declares its colour space is shown in sRGB, as a
// browser shows it: a JPEG's ICC profile (APP2 markers, CMYK and YCCK ones
// included), a PNG's iCCP, then its sRGB, then its cHRM with gAMA, and a
// WebP's ICCP chunk. The decoded rows are converted at the scale they are
// decoded at, before any average (see colour_profile.h for the intent). A
// picture without one, with an sRGB one or with one that cannot be used
// (broken, cut, of another colour space) is shown exactly as decoded.
//
// Bounds: a raster side may not pass 32767 pixels, nor the whole 2^28 pixels
// (1 GiB as 32-bit pixels; 6000 x 4000 needs 96 MB). A file declaring more
// fails with 7 "Out of memory" before any pixel memory is allocated. A file
// over 1 GiB + 1 MiB is refused with 7 without being read. Only its first 64
// bytes are read before a format claims the file: one that none claims fails
// with 481 at once, whatever its size.
//
// Damaged files: a file cut short, or whose data the codec rejects, fails
// with 481 rather than showing part of a picture. So does a JPEG whose codec
// warns that it made up pixels (a premature end, a marker inside the entropy
// data, a bad code, a lost restart interval); its other warnings (stray
// bytes between markers, for instance) are tolerated. A JPEG of more than 100
// scans is 481, and one whose codec would need more than 256 MiB of its own
// (a progressive giant's coefficients) is 7, both before the scans are read.
// The same 256 MiB bounds what every codec holds of its own: a lossless WebP
// (held whole as 32-bit pixels), a lossy one's alpha plane and an interlaced
// GIF frame's indices are 7 when they would pass it, before any is decoded.
// A metafile of more than 2^21 records, or whose objects need more than
// 65536 table slots, is 481.
//
// Errors (rt::Error): 53 "File not found" when nothing is at the path; 75
// "Path/File access error" for a folder, a device, a pipe or a file that
// cannot be opened or read; 481 "Invalid picture" for anything that is not a
// picture of these formats or that its codec cannot decode; 7 as above.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/ole/picture.h"

namespace lienzo::rt {

// Where a picture's bytes come from: a file (a name converts to one, so
// LoadPicture("lake.jpg") reads as it always has), the caller's own file, or
// bytes in memory. Every source behaves alike: no name and no bytes are both
// the empty picture, and every other source goes through the same sniffing,
// bounds and decoders.
class PictureSource {
 public:
  PictureSource(std::string fileName) : name_(std::move(fileName)) {}
  PictureSource(const char* fileName) : name_(fileName) {}
  // A file of the caller's own (the control's download file): a symlink at
  // `fileName` itself is refused with 75, never followed.
  static PictureSource OwnFile(std::string fileName) {
    PictureSource s(std::move(fileName));
    s.followSymlinks_ = false;
    return s;
  }
  // Bytes the caller keeps alive for the call.
  static PictureSource Memory(const uint8_t* data, size_t size) {
    PictureSource s(std::string{});
    s.data_ = data;
    s.size_ = data == nullptr ? 0 : size;
    s.inMemory_ = true;
    return s;
  }

  bool inMemory() const { return inMemory_; }
  const std::string& fileName() const { return name_; }
  bool followSymlinks() const { return followSymlinks_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return inMemory_ ? size_ == 0 : name_.empty(); }

 private:
  std::string name_;
  bool followSymlinks_ = true;
  bool inMemory_ = false;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// What the caller will do with the picture, so that the loader need not make
// more of it than will be seen.
struct LoadOptions {
  // The size the picture is about to be shrunk to at once (upright) with an
  // area average and then let go; 0 x 0 (or anything not positive): wanted at
  // full size. A JPEG is then decoded at the smallest of libjpeg's scales 1/8,
  // 1/4 and 1/2 that keeps at least 2.5 decoded pixels per shown pixel along
  // each side; a WebP through libwebp's scaled decode at 2.5 times the shown
  // size when that is at most half the picture (one with alpha averaged
  // premultiplied, as its composed picture is, unless it also has a colour
  // profile); an interlaced PNG whose whole picture would take more than
  // 256 MiB from its first passes alone, which hold every pixel on a grid of
  // 8, 4 or 2 (the coarsest that keeps the same 2.5); a lossy JPEG XL shown
  // at most a 24th of its size on both sides from its 1:8 block averages
  // alone. The shown result then stays within a few levels of what the full
  // picture gives. Any other format, or a picture too small for a smaller
  // decode, loads as at full size.
  int32_t width = 0;
  int32_t height = 0;
  // The caller copies the picture at once to exactly width x height with a
  // HALFTONE StretchBlt. A PNG (not interlaced), a GIF or an uncompressed BMP
  // without an alpha mask that is larger than that size, and nowhere smaller,
  // is decoded row by row straight into the area average: what comes back is
  // already width x height, with the pixels that copy gives from the whole
  // picture, and no picture of the full size is ever made. A JPEG is decoded
  // at the scale above and its rows averaged the same way, so it shows
  // exactly what that picture shows copied whole; one whose EXIF orientation
  // turns it across the diagonal (5 to 8) is decoded whole as stored and its
  // upright rows averaged one by one, so no turned copy is made. Anything
  // else comes back as without it. A file averaged this way is read in
  // pieces as it is decoded, not whole, so the memory a shown picture takes
  // follows its shown size. Errors as otherwise: a damaged file is 481
  // however far its rows got.
  bool averaged = false;
};

// The picture `source` holds, loaded for what `options` says the caller will
// do with it. Errors as above; one that arises while a file is opened names
// it as the file layer does, and every later one names the file too.
ole::PicturePtr LoadPicture(const PictureSource& source, const LoadOptions& options = {});

}  // namespace lienzo::rt
