#include "platform/runtime/picture/jpeg_codec.h"

// clang-format off
#include <jerror.h>
// clang-format on

#include <cstring>

namespace lienzo::rt::picture {

namespace {

void OnMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && LosesData(cinfo->err->msg_code)) OnError(cinfo);
}

}  // namespace

[[noreturn]] void OnError(j_common_ptr cinfo) {
  auto* state = static_cast<JpegState*>(cinfo->client_data);
  std::longjmp(state->jump, 1);
}

// The warnings after which the codec goes on with pixels it made up (grey,
// or the previous block's colour) in place of data that is missing or
// unreadable. The picture is then not what the file was meant to hold, so it
// is refused as an invalid picture (a cut file with an end marker appended
// showed half grey, as if whole). Other warnings lose nothing: bytes skipped
// between segments, an unknown JFIF revision, an odd progression.
bool LosesData(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:        // premature end of the file
    case JWRN_HIT_MARKER:      // a marker inside the entropy data: the rest is cut
    case JWRN_HUFF_BAD_CODE:   // corrupt entropy data
    case JWRN_ARITH_BAD_CODE:  // corrupt entropy data
    case JWRN_MUST_RESYNC:     // a restart interval lost
      return true;
    default:
      return false;
  }
}

bool OutOfMemory(int code) {
  return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
}

JpegDecompressor::JpegDecompressor() : s_(std::make_unique<JpegState>()) {
  s_->cinfo.err = jpeg_std_error(&s_->err);
  s_->err.error_exit = OnError;
  s_->err.emit_message = OnMessage;
  s_->cinfo.client_data = s_.get();
}

void CmykRowToBgra(const uint8_t* cmyk, uint8_t* out, int32_t width, bool inverted) {
  for (int32_t x = 0; x < width; ++x, cmyk += 4, out += 4) {
    // Adobe writes 255 - ink; plain CMYK files store the ink itself.
    const int c = inverted ? cmyk[0] : 255 - cmyk[0];
    const int m = inverted ? cmyk[1] : 255 - cmyk[1];
    const int y = inverted ? cmyk[2] : 255 - cmyk[2];
    const int k = inverted ? cmyk[3] : 255 - cmyk[3];
    out[0] = static_cast<uint8_t>((y * k + 127) / 255);
    out[1] = static_cast<uint8_t>((m * k + 127) / 255);
    out[2] = static_cast<uint8_t>((c * k + 127) / 255);
    out[3] = 255;
  }
}

void MirrorRow(uint8_t* row, int32_t width) {
  for (int32_t left = 0, right = width - 1; left < right; ++left, --right) {
    uint8_t pixel[4];
    std::memcpy(pixel, row + 4 * static_cast<ptrdiff_t>(left), 4);
    std::memcpy(row + 4 * static_cast<ptrdiff_t>(left), row + 4 * static_cast<ptrdiff_t>(right), 4);
    std::memcpy(row + 4 * static_cast<ptrdiff_t>(right), pixel, 4);
  }
}

void ToShownColour(const ColourTransform* colour, const uint8_t* cmykRow, uint8_t* row,
                   int32_t width, bool cmyk, bool inverted) {
  if (cmyk) {
    if (colour != nullptr)
      colour->Convert(cmykRow, row, width);
    else
      CmykRowToBgra(cmykRow, row, width, inverted);
  } else if (colour != nullptr) {
    colour->Apply(row, width);
  }
}

}  // namespace lienzo::rt::picture
