#pragma once
// A decompression by libjpeg's own decoder of a file in memory, for the tests
// that hold our readers against the codec. The codec's errors jump back to
// `errors.jump` instead of ending the program: each caller sets it with
// setjmp before calling into the codec.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdint>
#include <vector>

namespace lienzo::rt::picture {

struct LibjpegErrors {
  jpeg_error_mgr pub{};
  std::jmp_buf jump{};
};

struct LibjpegDecompression {
  // Created with `file` as its source (which must outlive it); throws
  // std::runtime_error when the codec cannot create a decompression.
  explicit LibjpegDecompression(const std::vector<uint8_t>& file);
  ~LibjpegDecompression();
  LibjpegDecompression(const LibjpegDecompression&) = delete;
  LibjpegDecompression& operator=(const LibjpegDecompression&) = delete;

  jpeg_decompress_struct cinfo{};
  LibjpegErrors errors;
};

}  // namespace lienzo::rt::picture
