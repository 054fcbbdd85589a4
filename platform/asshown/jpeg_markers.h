#pragma once
// The marker segments at the head of a JPEG stream (everything before the
// first scan's data), the EXIF orientation as the picture loader reads it,
// and the rewrite of that orientation.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lienzo::asshown {

using ByteSpan = std::span<const uint8_t>;

inline constexpr uint8_t kMarkerApp0 = 0xE0;
inline constexpr uint8_t kMarkerApp1 = 0xE1;
inline constexpr uint8_t kMarkerApp14 = 0xEE;
inline constexpr uint8_t kMarkerCom = 0xFE;
inline constexpr uint8_t kMarkerDqt = 0xDB;
inline constexpr uint8_t kMarkerSos = 0xDA;

struct Segment {
  uint8_t marker = 0;
  size_t offset = 0;  // of the 0xFF that starts it
  size_t size = 0;    // the whole segment: marker, length field and body
  // The body, after the two length bytes.
  size_t bodyOffset() const { return offset + 4; }
  size_t bodySize() const { return size - 4; }
};

struct JpegHead {
  std::vector<Segment> segments;  // in file order, SOI excluded, up to and with SOS
  bool progressive = false;
  // The loader's orientation: that of the first APP1 segment that gives one
  // other than 1; 1 when none does.
  int32_t orientation = 1;
};

// False when the bytes are not a JPEG stream whose head can be walked.
bool ReadJpegHead(ByteSpan jpeg, JpegHead* head);

// APPn and COM segments: the ones a transform must carry over.
inline bool IsMetadata(uint8_t marker) {
  return (marker >= 0xE0 && marker <= 0xEF) || marker == kMarkerCom;
}
// "JFIF\0" in an APP0, "Adobe" in an APP14.
bool IsJfif(ByteSpan jpeg, const Segment& s);
bool IsAdobe(ByteSpan jpeg, const Segment& s);

// Sets every EXIF orientation tag of the stream's head to 1, in place (the
// value is the same size, so nothing else moves). Returns how many were set.
int RewriteOrientationUpright(std::span<uint8_t> jpeg);

// The quality (1..100) whose standard scaled luminance table lies nearest to
// the stream's table 0; 0 when the head holds no 8 x 8 table 0.
int32_t EstimateQuality(ByteSpan jpeg, const JpegHead& head);

}  // namespace lienzo::asshown
