#include "tests/platform/picture/libjpeg_decompression.h"

#include <stdexcept>

namespace lienzo::rt::picture {
namespace {

[[noreturn]] void Fail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<LibjpegErrors*>(cinfo->err)->jump, 1);
}

}  // namespace

LibjpegDecompression::LibjpegDecompression(const std::vector<uint8_t>& file) {
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = Fail;
  // Creating can fail too (out of memory), before any caller has set a jump.
  if (setjmp(errors.jump) != 0)
    throw std::runtime_error("libjpeg could not create a decompression");
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
}

LibjpegDecompression::~LibjpegDecompression() {
  jpeg_destroy_decompress(&cinfo);
}

}  // namespace lienzo::rt::picture
