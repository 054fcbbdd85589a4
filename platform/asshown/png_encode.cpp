#include "platform/asshown/png_encode.h"

#include <png.h>

#include <csetjmp>
#include <new>

#include "platform/core/error.h"

namespace lienzo::asshown {

namespace {

struct Sink {
  std::vector<uint8_t>* out;
  bool outOfMemory = false;
};

void WriteToSink(png_structp png, png_bytep data, size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  try {
    sink->out->insert(sink->out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    sink->outOfMemory = true;
    png_error(png, "out of memory");
  }
}

void FlushNothing(png_structp) {}

// The write structures, destroyed on every way out.
class PngWriter {
 public:
  PngWriter() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (png_ == nullptr || info_ == nullptr) {
      png_destroy_write_struct(&png_, &info_);
      rt::Raise(rt::err::kOutOfMemory);
    }
  }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Everything between setjmp and the last codec call, with only trivially
// destructible locals, so a longjmp skips no destructor.
bool Run(png_structp png, png_infop info, Sink* sink, const uint8_t* bgra, int32_t w, int32_t h,
         size_t stride, bool alpha) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, sink, WriteToSink, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int32_t y = 0; y < h; ++y) {
    png_write_row(png, bgra + static_cast<size_t>(y) * stride);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodePng(const uint8_t* bgra, int32_t w, int32_t h, size_t stride,
                               bool alpha) {
  std::vector<uint8_t> out;
  Sink sink{&out};
  const PngWriter writer;
  if (!Run(writer.png(), writer.info(), &sink, bgra, w, h, stride, alpha)) {
    if (sink.outOfMemory) rt::Raise(rt::err::kOutOfMemory);
    rt::Raise(rt::err::kInvalidPicture, "The picture could not be encoded as PNG");
  }
  return out;
}

}  // namespace lienzo::asshown
