/*
 * Walks a JPEG's markers up to its first scan and answers questions about the segments found
 * there. ReadJpegHead records each segment's place in the buffer, and the other functions read
 * through those offsets, so a head belongs only to the bytes it was parsed from. From it come the
 * EXIF orientation, the progressive flag and, through the luminance table, an estimated encoder
 * quality. RewriteOrientationUpright is the one function that writes to the picture, and it
 * changes values in place without moving a byte.
 */
#include "platform/asshown/jpeg_markers.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/core/byte_reader.h"
#include "platform/runtime/picture/exif_orientation.h"

namespace lienzo::asshown {

namespace {

// TEM (0x01) and the restart markers (0xD0 to 0xD7) have no length field after them, so reading
// one would take unrelated bytes for a size.
bool IsStandalone(uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

bool IsProgressiveFrame(uint8_t marker) {
  return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

bool BodyStartsWith(ByteSpan jpeg, const Segment& s, const char* tag, size_t n) {
  return s.bodySize() >= n && std::memcmp(jpeg.data() + s.bodyOffset(), tag, n) == 0;
}

// The offset, inside an APP1 body, of IFD0's orientation value and whether the
// TIFF data is big-endian; false when there is none to rewrite.
bool FindOrientationValue(ByteSpan app1, size_t* at, bool* big) {
  static constexpr uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  // Six bytes of "Exif" prefix plus the eight-byte TIFF header make 14, so the byte-order test
  // below stays in range.
  if (app1.size() < 14 || std::memcmp(app1.data(), kExif, 6) != 0) return false;
  const ByteSpan tiff = app1.subspan(6);
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    *big = false;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    *big = true;
  } else {
    return false;
  }
  const rt::ByteReader r(tiff, *big);
  uint16_t magic = 0, count = 0;
  uint32_t ifd0 = 0;
  if (!r.U16(2, &magic) || magic != 42 || !r.U32(4, &ifd0) || !r.U16(ifd0, &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // An IFD is a two-byte count followed by 12-byte entries: tag, type, count, value. With IFD0
    // at 8, entry 0 starts at 10 and its value is at 18 in the TIFF data, which is 24 in the APP1
    // body.
    const size_t entry = size_t{ifd0} + 2 + size_t{i} * 12;
    uint16_t tag = 0, type = 0, value = 0;
    uint32_t n = 0;
    if (!r.U16(entry, &tag) || !r.U16(entry + 2, &type) || !r.U32(entry + 4, &n)) return false;
    if (tag != 0x0112) continue;
    // Type 3 is a 16-bit SHORT, stored at the start of the four-byte value field in either byte
    // order.
    if (type != 3 || n < 1 || !r.U16(entry + 8, &value)) return false;
    *at = 6 + entry + 8;
    return true;
  }
  return false;
}

// Luminance table of the JPEG standard's annex K, in natural (row) order.
constexpr std::array<uint16_t, 64> kStandardLuminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

// Natural position of the k-th coefficient in the order tables are stored.
constexpr std::array<uint8_t, 64> kZigzagToNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Table 0 of the head in natural order; false when there is none.
bool ReadLuminanceTable(ByteSpan jpeg, const JpegHead& head, std::array<uint16_t, 64>* table) {
  for (const Segment& s : head.segments) {
    if (s.marker != kMarkerDqt) continue;
    const ByteSpan body = jpeg.subspan(s.bodyOffset(), s.bodySize());
    // One DQT segment may hold several tables back to back, each an id byte plus 64 or 128 bytes
    // of entries, so the step is 65 or 129.
    for (size_t at = 0; at < body.size();) {
      const int precision = body[at] >> 4;
      const int id = body[at] & 0x0F;
      const size_t bytes = precision == 0 ? 64 : 128;
      if (precision > 1 || body.size() - at - 1 < bytes) return false;
      if (id == 0) {
        for (size_t k = 0; k < 64; ++k) {
          const size_t v = at + 1 + (precision == 0 ? k : 2 * k);
          (*table)[kZigzagToNatural[k]] =
              precision == 0 ? body[v] : static_cast<uint16_t>(body[v] << 8 | body[v + 1]);
        }
        return true;
      }
      at += 1 + bytes;
    }
  }
  return false;
}

}  // namespace

// Returns true only on reaching a start of scan. On false, the head may still hold the segments
// read before the damage or the end of the buffer, so a caller with only part of a file can read
// more and call again.
bool ReadJpegHead(ByteSpan jpeg, JpegHead* head) {
  *head = JpegHead{};
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
  size_t at = 2;
  while (true) {
    if (at >= jpeg.size() || jpeg[at] != 0xFF) return false;
    while (at < jpeg.size() && jpeg[at] == 0xFF) ++at;  // fill bytes
    if (at >= jpeg.size()) return false;
    const uint8_t marker = jpeg[at++];
    if (IsStandalone(marker)) continue;
    if (marker == 0xD9 || marker == 0xD8 || jpeg.size() - at < 2) return false;
    const size_t length = size_t{jpeg[at]} << 8 | jpeg[at + 1];
    if (length < 2 || jpeg.size() - at < length) return false;
    // A segment's recorded start is its last 0xFF, so that its body is always
    // four bytes in.
    Segment s;
    s.marker = marker;
    s.offset = at - 2;
    // The length field counts itself but not the marker's two bytes. A segment at offset 2 with
    // length 16 has size 18, and the next marker is looked for at 20.
    s.size = length + 2;
    head->segments.push_back(s);
    if (IsProgressiveFrame(marker)) head->progressive = true;
    // The first APP1 giving a value other than 1 decides; later ones are then not parsed.
    if (marker == kMarkerApp1 && head->orientation == 1) {
      head->orientation =
          rt::picture::ParseExifOrientation(jpeg.subspan(s.bodyOffset(), s.bodySize()));
    }
    at += length;
    if (marker == kMarkerSos) return true;
  }
}

bool IsJfif(ByteSpan jpeg, const Segment& s) {
  return s.marker == kMarkerApp0 && BodyStartsWith(jpeg, s, "JFIF\0", 5);
}

bool IsAdobe(ByteSpan jpeg, const Segment& s) {
  return s.marker == kMarkerApp14 && BodyStartsWith(jpeg, s, "Adobe", 5);
}

int RewriteOrientationUpright(std::span<uint8_t> jpeg) {
  JpegHead head;
  // Parsed afresh, because segment offsets from an earlier buffer need not fit this one.
  if (!ReadJpegHead(jpeg, &head)) return 0;
  int rewritten = 0;
  for (const Segment& s : head.segments) {
    if (s.marker != kMarkerApp1) continue;
    const std::span<uint8_t> body = jpeg.subspan(s.bodyOffset(), s.bodySize());
    size_t at = 0;
    bool big = false;
    if (!FindOrientationValue(body, &at, &big)) continue;
    // The value 1 is stored as 01 00 in little-endian data and 00 01 in big-endian.
    body[at] = big ? 0 : 1;
    body[at + 1] = big ? 1 : 0;
    ++rewritten;
  }
  return rewritten;
}

// Tries qualities 1 to 100 and keeps the one whose scaled standard table has the smallest sum of
// absolute differences from the file's table. Returns 0 when no luminance table can be read.
int32_t EstimateQuality(ByteSpan jpeg, const JpegHead& head) {
  std::array<uint16_t, 64> table{};
  if (!ReadLuminanceTable(jpeg, head, &table)) return 0;
  int32_t best = 0;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (int32_t q = 1; q <= 100; ++q) {
    // The scaling every libjpeg-family encoder applies, baseline-limited.
    const int64_t scale = q < 50 ? 5000 / q : 200 - 2 * q;
    int64_t distance = 0;
    for (size_t i = 0; i < 64; ++i) {
      // At quality 75 the scale is 50, so the entry 16 becomes (800 + 50) / 100 = 8; at 100 the
      // scale is 0 and the clamp lifts every entry to 1.
      int64_t v = (kStandardLuminance[i] * scale + 50) / 100;
      v = v < 1 ? 1 : (v > 255 ? 255 : v);
      distance += std::llabs(v - table[i]);
    }
    // Ties go to the higher quality: nothing is lost by choosing it.
    if (distance <= bestDistance) {
      bestDistance = distance;
      best = q;
    }
  }
  return best;
}

}  // namespace lienzo::asshown
