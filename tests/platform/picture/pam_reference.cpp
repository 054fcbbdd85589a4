/*
 * Gives picture tests their expected and actual pixels in one layout, tightly packed with four
 * bytes to a pixel, so the two can be compared directly. ReadPam builds the expected side from a
 * file read through ReadBytes, and BitmapPixels copies the actual side out of a bitmap. A bad
 * reference is recorded as a test failure and still returns an Rgba; a bitmap that can't be read
 * only returns false.
 */
#include "tests/platform/picture/pam_reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/gdi/gdi_access.h"

namespace lienzo::rt::picture::testing {

std::string FixturePath(const std::string& name) {
  return std::string(LIENZO_PICTURE_FIXTURES) + "/" + name;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

Rgba ReadPam(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  const size_t end = text.find("ENDHDR\n");
  Rgba out;
  if (text.rfind("P7\n", 0) != 0 || end == std::string::npos) {
    ADD_FAILURE() << "not a PAM file: " << path;
    return out;
  }
  std::istringstream header(text.substr(3, end - 3));
  std::string key;
  int value = 0;
  while (header >> key) {
    // The tuple type is a word: reading it as an int would fail the stream and end the loop before
    // any later field.
    if (key == "TUPLTYPE") {
      header >> key;
      continue;
    }
    header >> value;
    if (key == "WIDTH") out.width = value;
    if (key == "HEIGHT") out.height = value;
  }
  out.pixels.assign(bytes.begin() + static_cast<ptrdiff_t>(end + 7), bytes.end());
  if (out.pixels.size() != size_t(out.width) * out.height * 4) {
    ADD_FAILURE() << "PAM size mismatch: " << path;
    // ADD_FAILURE doesn't return, so the buffer is brought to the declared size and At stays
    // within it.
    out.pixels.resize(size_t(out.width) * out.height * 4);
  }
  return out;
}

bool BitmapPixels(gdi::HBITMAP bmp, Rgba* out) {
  gdi::PixelView view;
  if (!gdi::AccessPixels(bmp, &view) || view.bitsPixel != 32) return false;
  out->width = view.width;
  out->height = view.height;
  out->pixels.resize(size_t(view.width) * view.height * 4);
  for (int32_t y = 0; y < view.height; ++y) {
    const uint8_t* row = view.top + ptrdiff_t{view.stride} * y;
    for (int32_t x = 0; x < view.width; ++x) {
      uint8_t* o = &out->pixels[(size_t(y) * view.width + x) * 4];
      // Blue comes first in the view: bytes 10, 20, 30, 255 are stored as 30, 20, 10, 255.
      o[0] = row[4 * x + 2];
      o[1] = row[4 * x + 1];
      o[2] = row[4 * x];
      o[3] = row[4 * x + 3];
    }
  }
  return true;
}

}  // namespace lienzo::rt::picture::testing
