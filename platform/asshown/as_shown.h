#pragma once
// A picture file as the user sees it after turning it: what uploadAsShown
// sends in place of the file.
//
// The turn that is applied is the one the picture loader made (a JPEG's EXIF
// orientation) followed by the user's turns since the picture was shown, so
// what arrives looks like what was shown:
//   - JPEG: turned losslessly in the DCT domain, every APPn and COM segment
//     kept and the EXIF orientation set to 1 when the loader had applied one.
//     Where the turn would move a partial MCU to the top or left edge, the
//     picture is decoded, turned and encoded again at the quality estimated
//     from its own luminance table and with its subsampling (turned with it),
//     the same segments kept: no edge pixel is dropped.
//   - Every other picture the loader shows as a bitmap (PNG, GIF, WebP, BMP,
//     and natively AVIF, HEIC and JPEG XL): the turned picture at full size as
//     a lossless PNG, decoded by the loader's own decoders (upright as they
//     show it); transparency is kept (RGBA) rather than composed over the
//     window background as it is shown.
//   - With nothing to turn and no orientation to reset, the file itself is
//     sent: no new file is written, and no more of it is read than its first
//     bytes (a JPEG's head), so it is bounded only as upload() is.
// The new file lives in the control's folder with no name there (see
// TempFile), so a signal that ends the process leaves nothing behind; it goes
// with the result. The user's file is only ever read.
#include <cstdint>
#include <string>

#include "platform/asshown/temp_file.h"
#include "platform/gdi/orientation.h"

namespace lienzo::asshown {

struct AsShown {
  // False: send the file unchanged (the rest is empty).
  bool changed = false;
  TempFile file;
  std::string contentType;  // "image/jpeg" or "image/png"
  std::string extension;    // ".jpg" or ".png"
  // The JPEG had to be encoded again (see TurnedJpeg).
  bool reencoded = false;
  int32_t quality = 0;
  std::string subsampling;
};

// The file at `path` as shown after `userTurn`, written into `folder`.
// Errors: those of the file (53, 75, ...), 481 for a file that is no picture
// this can turn (an icon, a metafile, a damaged stream) with the reason, 7
// when memory runs out. Nothing is left behind when it fails.
AsShown PrepareAsShown(const std::string& path, const gdi::Orientation& userTurn,
                       const std::string& folder);

// `name` with an extension that tells what it holds: kept when it already
// says so (in any letter case; .jpg, .jpeg, .jpe and .jfif for JPEG), else
// replaced, or added when there is none.
std::string WithTrueExtension(const std::string& name, const std::string& extension);

}  // namespace lienzo::asshown
