/*
 * Hands the caller's rows to png::Write at its smallest setting and turns any status but success
 * into a raised error, so a caller gets either a complete PNG or an exception.
 */
#include "platform/asshown/png_encode.h"

#include <string>

#include "platform/asshown/png_writer.h"
#include "platform/core/error.h"

namespace lienzo::asshown {

std::vector<uint8_t> EncodePng(const uint8_t* bgra, int32_t w, int32_t h, size_t stride,
                               bool alpha) {
  std::string bytes;
  std::string why;
  switch (png::Write({bgra, w, h, stride, alpha}, png::Compression::kSmallest, &bytes, &why)) {
    case png::WriteStatus::kOk:
      break;
    // Raise does not return, so neither failure case falls through.
    case png::WriteStatus::kOutOfMemory:
      rt::Raise(rt::err::kOutOfMemory);
    case png::WriteStatus::kFailed:
      rt::Raise(rt::err::kInvalidPicture, "The picture could not be encoded as PNG: " + why);
  }
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace lienzo::asshown
