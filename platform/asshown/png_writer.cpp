/*
 * Encodes pixel rows into a PNG held in a string, with libpng calling back for output and errors.
 * Write owns the Output record and the libpng structures, while Run makes the encoding calls. An
 * error inside Run jumps back to its setjmp, leaving the cause in Output, which Write then turns
 * into a status.
 */
#include "platform/asshown/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <new>

namespace lienzo::png {
namespace {

struct Output {
  std::string* bytes;
  bool outOfMemory = false;
  char message[128] = {};
};

void WriteBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Output*>(png_get_io_ptr(png));
  try {
    out->bytes->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    // Set before the jump, this is how Write tells exhausted memory from a codec failure.
    out->outOfMemory = true;
    png_error(png, "out of memory");
  }
}

void FlushNothing(png_structp) {}

void OnError(png_structp png, png_const_charp message) {
  auto* out = static_cast<Output*>(png_get_error_ptr(png));
  // libpng forbids this handler to return, so the text is saved before the jump, cut to 127
  // characters if longer.
  std::snprintf(out->message, sizeof out->message, "%s", message ? message : "unknown");
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The write structures, destroyed on every way out.
class Writer {
 public:
  explicit Writer(Output* out) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, out, OnError, OnWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() { png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr); }
  bool ok() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Everything between setjmp and the last codec call, with only trivially
// destructible locals, so a longjmp skips no destructor.
bool Run(png_structp png, png_infop info, Output* out, const BgraRows& rows,
         Compression compression) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, out, WriteBytes, FlushNothing);
  // libpng refuses a zero width or height here, so an empty picture ends as kFailed.
  png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width),
               static_cast<png_uint_32>(rows.height), 8,
               rows.alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (compression == Compression::kFast) {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_buffer_size(png, 1 << 20);
  }
  png_write_info(png, info);
  // Set after the header is written, as libpng expects: memory holds blue, green, red and a fourth
  // byte, the file red, green, blue. Without alpha, a row of 2 pixels shrinks from 8 bytes to 6.
  png_set_bgr(png);
  if (!rows.alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // the fourth byte is dropped
  for (int32_t y = 0; y < rows.height; ++y) {
    png_write_row(png, rows.top + static_cast<size_t>(y) * rows.stride);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

WriteStatus Write(const BgraRows& rows, Compression compression, std::string* out,
                  std::string* why) {
  Output output{out};
  const Writer writer(&output);
  if (!writer.ok()) return WriteStatus::kOutOfMemory;
  // Bytes appended before a failure stay in *out.
  if (!Run(writer.png(), writer.info(), &output, rows, compression)) {
    if (output.outOfMemory) return WriteStatus::kOutOfMemory;
    if (why != nullptr) *why = output.message;
    return WriteStatus::kFailed;
  }
  return WriteStatus::kOk;
}

}  // namespace lienzo::png
