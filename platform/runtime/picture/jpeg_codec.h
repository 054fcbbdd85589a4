#pragma once
// One decompression by the codec with the loader's handling of its errors and
// warnings, and the row conversions after it: what the JPEG decoder's
// sequential path and its band workers share.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/runtime/picture/codec_input.h"
#include "platform/runtime/picture/colour_profile.h"
#include "platform/runtime/picture/jpeg_scan_decoder.h"

namespace lienzo::rt::picture {

// The codec's source for a file read as it goes: the end of the input gives
// the codec what its own memory source gives it there (a warning that the file
// ended early, then an end marker), so a cut file fails the same way.
struct FileSource {
  jpeg_source_mgr pub{};
  CodecInput* input = nullptr;
  std::vector<uint8_t> buffer;
};

struct JpegState {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  jpeg_progress_mgr progress{};
  FileSource file;
  JpegScanDecoder scan;
  std::jmp_buf jump{};
  bool created = false;
};

// Whether a warning's code means the codec made up pixels.
bool LosesData(int code);
// Whether an error's code is the codec's memory running out.
bool OutOfMemory(int code);
// Jumps to the state's `jump`: the codec's error exit.
[[noreturn]] void OnError(j_common_ptr cinfo);

// Owns the decompressor; movable, never copied (a copy would destroy twice).
class JpegDecompressor {
 public:
  // A codec error, or a warning after which the codec would go on with
  // pixels it made up (LosesData), jumps to the state's `jump`.
  JpegDecompressor();
  JpegDecompressor(JpegDecompressor&&) noexcept = default;
  JpegDecompressor& operator=(JpegDecompressor&&) noexcept = default;
  JpegDecompressor(const JpegDecompressor&) = delete;
  JpegDecompressor& operator=(const JpegDecompressor&) = delete;
  ~JpegDecompressor() {
    if (s_ && s_->created) jpeg_destroy_decompress(&s_->cinfo);
  }
  JpegState& state() { return *s_; }

 private:
  std::unique_ptr<JpegState> s_;
};

// A row of CMYK (Adobe's inverted ink when `inverted`) as BGRA.
void CmykRowToBgra(const uint8_t* cmyk, uint8_t* out, int32_t width, bool inverted);
// Reverses a row of `width` BGRA pixels in place.
void MirrorRow(uint8_t* row, int32_t width);

// Decoded samples of one row into BGRA: the ink of a CMYK file through its
// profile or, without one, by the simple formula; RGB and grey through their
// profile in place. With no transform an RGB row is left as decoded. The
// transform is only read, so band workers share it.
void ToShownColour(const ColourTransform* colour, const uint8_t* cmykRow, uint8_t* row,
                   int32_t width, bool cmyk, bool inverted);

}  // namespace lienzo::rt::picture
