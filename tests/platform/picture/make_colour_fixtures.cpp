// Writes the colour fixtures the browser tests show (colour_*.jpg, .png,
// .webp in fixtures/) with the colour tests' own helpers: the same 96 x 64
// picture of ramps with the profiles lcms2 builds, embedded the way
// encoders embed them.
//
//   lienzo_make_colour_fixtures FOLDER
//
// lcms2 stamps each profile with the time it was made, so the files differ
// from one run to the next in those twelve bytes and nowhere else.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/picture/colour_fixtures.h"

using namespace lienzo::rt::picture::colour_fixtures;

namespace {

bool Write(const std::string& folder, const char* name, const std::string& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A JPEG with the profile in one APP2 marker.
std::string Tagged(const std::string& jpeg, const std::vector<uint8_t>& profile) {
  return WithIccSegments(jpeg, profile, profile.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const Rgba img = TestPicture(96, 64, false);
  const std::string rgb = JpegOf(img, 3), ink = JpegOf(img, 4);
  const std::vector<uint8_t> p3 = ProfileBytes(ProfileKind::kDisplayP3);
  // A header that claims an RGB display profile, then noise.
  std::vector<uint8_t> broken = p3;
  for (size_t i = 132; i < broken.size(); ++i) broken[i] = static_cast<uint8_t>(i * 37 + 11);
  PngColour p3Png;
  p3Png.icc = p3;
  PngColour chunks;
  chunks.gamma = 1.0 / 1.8;
  chunks.chrm = true;
  // sRGB's own profile outranks the chunks beside it: shown as decoded.
  PngColour srgbBesideChunks = chunks;
  srgbBesideChunks.icc = ProfileBytes(ProfileKind::kSrgb);
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      // The Display P3 profile over two markers, as a large profile is split.
      {"colour_p3.jpg", WithIccSegments(rgb, p3, 300)},
      {"colour_adobe_rgb.jpg", Tagged(rgb, ProfileBytes(ProfileKind::kAdobeRgb))},
      {"colour_cmyk.jpg", Tagged(ink, ProfileBytes(ProfileKind::kCmykTable))},
      {"colour_cmyk_v4.jpg", Tagged(ink, ProfileBytes(ProfileKind::kCmykTableV4))},
      // The same stored samples without Adobe's marker: shown as with it.
      {"colour_cmyk_no_adobe.jpg",
       WithoutAdobeMarker(Tagged(ink, ProfileBytes(ProfileKind::kCmykTable)))},
      {"colour_broken_profile.jpg", Tagged(rgb, broken)},
      {"colour_p3.png", WritePng(img, p3Png)},
      {"colour_gama_chrm.png", WritePng(img, chunks)},
      {"colour_srgb_icc_gama_chrm.png", WritePng(img, srgbBesideChunks)},
      {"colour_p3_alpha.webp", WebpOf(TestPicture(96, 64, true), p3)},
  };
  for (const auto& f : files)
    if (!Write(folder, f.name, f.bytes)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], f.name);
      return 1;
    }
  return 0;
}
