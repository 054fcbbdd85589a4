#pragma once
// JPEG files made by libjpeg's own compressor, for the tests that need what
// the test codecs' simpler encoder does not set: restart intervals, optimized
// tables, four-component colour, any sampling, a script of scans.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <vector>

namespace lienzo::rt::picture {

struct LibjpegEncoding {
  int width = 0;
  int height = 0;
  // The samples handed in, per pixel: 1 (grey), 3 (RGB) or 4 (CMYK).
  int components = 3;
  // The colour space stored, when not the codec's default for the input.
  J_COLOR_SPACE stored = JCS_UNKNOWN;
  int quality = 90;
  bool optimize = false;
  unsigned int restartMcus = 0;
  int restartRows = 0;
  // Each stored component's sampling factors; empty: the codec's defaults.
  std::vector<int> hSampling;
  std::vector<int> vSampling;
  // The scans of a progressive file; empty: one sequential scan, or with
  // `progressive` libjpeg's own progression.
  std::vector<jpeg_scan_info> scans;
  bool progressive = false;
};

// The DC scan of every component, then each AC coefficient of each component
// in a scan of its own: a valid progression of 1 + 63 x components scans.
std::vector<jpeg_scan_info> OneScanPerCoefficient(int components);

// `samples` holds the rows top first, `components` bytes a pixel.
std::vector<uint8_t> EncodeWithLibjpeg(const LibjpegEncoding& e,
                                       const std::vector<uint8_t>& samples);

}  // namespace lienzo::rt::picture
