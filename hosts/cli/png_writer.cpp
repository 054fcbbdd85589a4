/*
 * Packs a snapshot's pixels into three-byte RGB and hands them to libpng's simplified write
 * interface, reporting failure through the result and `why`.
 */
#include "hosts/cli/png_writer.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace lienzo::cli {

bool WritePng(const std::string& path, const rt::Snapshot& shot, std::string* why) {
  if (shot.width <= 0 || shot.height <= 0) {
    *why = "the control shows nothing (0 pixels)";
    return false;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(shot.width) * shot.height * 3);
  // Pixel 0x00123456 becomes the bytes 12 34 56. The second bound ends the copy when there are
  // more pixels than width x height; places without a pixel stay black.
  for (size_t i = 0; i < shot.pixels.size() && i * 3 + 2 < rgb.size(); ++i) {
    const uint32_t p = shot.pixels[i];
    rgb[i * 3] = static_cast<uint8_t>(p >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(p >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(p);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(shot.width);
  image.height = static_cast<png_uint_32>(shot.height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    *why = image.message[0] ? image.message : "cannot write the file";
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace lienzo::cli
