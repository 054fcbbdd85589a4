#include <cstdio>  // jpeglib.h needs FILE and size_t first
// The display's JPEG bounds, checked with the codec it decodes with.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <string>

#include "platform/core/error.h"
#include "platform/runtime/picture/picture_bounds.h"

namespace lienzo::rt::picture {

namespace {

struct BoundsState {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  std::jmp_buf jump{};
  bool created = false;
  BoundsState() = default;
  BoundsState(const BoundsState&) = delete;
  BoundsState& operator=(const BoundsState&) = delete;
  ~BoundsState() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
  std::longjmp(static_cast<BoundsState*>(cinfo->client_data)->jump, 1);
}

// Warnings are the reader's business: this only measures.
void OnMessage(j_common_ptr, int) {}

enum class Outcome { kWithin, kTooManyScans, kTooLarge, kUnreadable };

// No C++ object with a destructor lives in the region a longjmp leaves.
Outcome Measure(BoundsState& s, ByteSpan jpeg, int64_t* width, int64_t* height) {
  s.cinfo.err = jpeg_std_error(&s.err);
  s.err.error_exit = OnError;
  s.err.emit_message = OnMessage;
  s.cinfo.client_data = &s;
  if (setjmp(s.jump) != 0) {
    const int code = s.err.msg_code;
    return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? Outcome::kTooLarge
                                                                       : Outcome::kUnreadable;
  }
  jpeg_create_decompress(&s.cinfo);
  s.created = true;
  jpeg_mem_src(&s.cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK) return Outcome::kUnreadable;
  *width = s.cinfo.image_width;
  *height = s.cinfo.image_height;
  // Throws (7) before the codec allocates anything for the picture; the
  // state's destructor lets the codec go.
  CheckRasterSize(*width, *height);
  // One scan needs no coefficient buffer of the whole picture, and counts one.
  if (!jpeg_has_multiple_scans(&s.cinfo)) return Outcome::kWithin;
  s.cinfo.mem->max_memory_to_use = kMaxJpegCodecMemoryBytes;
  // Buffered: starting takes the coefficient memory (or fails for it) and
  // reads no scan; the scans are then read into it one by one and counted.
  s.cinfo.buffered_image = TRUE;
  jpeg_start_decompress(&s.cinfo);
  for (;;) {
    const int r = jpeg_consume_input(&s.cinfo);
    if (s.cinfo.input_scan_number > kMaxJpegScans) return Outcome::kTooManyScans;
    if (r == JPEG_REACHED_EOI || r == JPEG_SUSPENDED) break;
  }
  return Outcome::kWithin;
}

}  // namespace

void CheckJpegBounds(ByteSpan jpeg) {
  BoundsState s;
  int64_t width = 0, height = 0;
  switch (Measure(s, jpeg, &width, &height)) {
    case Outcome::kWithin:
      return;
    case Outcome::kTooLarge:
      Raise(err::kOutOfMemory, DescribeError(err::kOutOfMemory) + ": a JPEG of " +
                                   std::to_string(width) + " x " + std::to_string(height) +
                                   " whose decoding needs more than " +
                                   std::to_string(kMaxJpegCodecMemoryBytes >> 20) + " MiB");
    case Outcome::kTooManyScans:
      Raise(err::kInvalidPicture, DescribeError(err::kInvalidPicture) + ": a JPEG of more than " +
                                      std::to_string(kMaxJpegScans) + " scans");
    case Outcome::kUnreadable:
      Raise(err::kInvalidPicture,
            DescribeError(err::kInvalidPicture) + ": the JPEG cannot be read");
  }
}

}  // namespace lienzo::rt::picture
