#pragma once
// Real codecs on the test's side, independent of the control: JPEG streams
// built with chosen subsampling, quality and marker segments, their decoded
// pixels and DCT coefficients; PNG decoded to pixels; the eight turns and
// mirrors as explicit pixel maps; a multipart body taken apart.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lienzo::testing {

// The eight turns and mirrors, named as the transforms that make them.
enum class Op { Identity, HFlip, VFlip, Rot180, Rot90, Rot270, Transpose, Transverse };
const char* OpName(Op op);
bool SwapsSides(Op op);
// The pixel of a w x h source that `op` puts at (x, y) of its result.
std::pair<int32_t, int32_t> SourceOf(Op op, int32_t w, int32_t h, int32_t x, int32_t y);

// Pixels, `channels` bytes each (3: R, G, B; 4: R, G, B, A; 1: gray), rows
// top first.
struct Image {
  int32_t width = 0, height = 0, channels = 3;
  std::vector<uint8_t> px;
  const uint8_t* at(int32_t x, int32_t y) const {
    return px.data() + (static_cast<size_t>(y) * width + x) * channels;
  }
};
Image TurnImage(const Image& src, Op op);
// Largest difference of one channel, and the mean absolute difference.
struct Difference {
  int max = 0;
  double mean = 0;
};
Difference Compare(const Image& a, const Image& b);

// A JPEG marker segment: 0xFF, `marker`, the length, `body`.
std::string MarkerSegment(uint8_t marker, const std::string& body);
// An APP1 EXIF segment holding, in IFD0, the camera's make and the orientation.
std::string ExifSegment(int orientation, const std::string& make, bool bigEndian = false);

enum class Sampling { s444, s422, s420, gray };
struct JpegSpec {
  int32_t width = 64, height = 48;
  Sampling sampling = Sampling::s420;
  int quality = 90;
  bool progressive = false;
  // Inserted right after SOI, in this order (each a whole segment).
  std::vector<std::string> segments;
};
// The pixel colours come from `colour(x, y)` as 0xRRGGBB.
std::string MakeJpeg(const JpegSpec& spec, const std::function<uint32_t(int32_t, int32_t)>& colour);
Image DecodeJpeg(const std::string& jpeg);
// Whether the stream's frame is progressive (SOF2).
bool IsProgressive(const std::string& jpeg);
// APPn and COM segments in their order, whole.
std::vector<std::string> MetadataSegments(const std::string& jpeg);

struct Coefficients {
  struct Component {
    int32_t widthInBlocks = 0, heightInBlocks = 0, hSamp = 0, vSamp = 0;
    std::array<uint16_t, 64> quant{};             // natural order
    std::vector<std::array<int16_t, 64>> blocks;  // natural order, rows of blocks
  };
  int32_t width = 0, height = 0;
  std::vector<Component> components;
};
Coefficients ReadCoefficients(const std::string& jpeg);
// Empty when `turned` holds exactly the coefficients of `source` moved and
// signed as `op` requires (values compared after dequantisation); else the
// first difference, described.
std::string CompareTurnedCoefficients(const Coefficients& source, const Coefficients& turned,
                                      Op op);

// RGB, or RGBA (4 channels) when the file has alpha.
Image DecodePng(const std::string& png);
// An RGB or RGBA image as PNG.
std::string EncodeTestPng(const Image& rgb);

// A body of one multipart/form-data part.
struct Part {
  std::string boundary, fileName, contentType, content;
};
// Throws std::runtime_error when `body` is not one.
Part ParseSinglePart(const std::string& body);

}  // namespace lienzo::testing
