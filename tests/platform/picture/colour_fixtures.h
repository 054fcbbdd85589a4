#pragma once
// Pictures and colour profiles for the colour tests, made here with lcms2,
// libpng, libjpeg and libwebp: profiles as lcms2 builds them (Display P3,
// Adobe RGB, a CMYK lookup table, grey), files that embed them the way
// encoders do, and lcms2's own conversion as the reference.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lienzo::rt::picture::colour_fixtures {

enum class ProfileKind {
  kSrgb,
  kNearSrgb,            // sRGB with its red primary's x at 0.6405: lcms2 moves some levels by one
  kDisplayP3,           // P3 primaries, D65, sRGB's curve
  kAdobeRgb,            // Adobe RGB (1998): its primaries, gamma 563/256
  kCmykTable,           // a print-like CMYK profile: only a perceptual A2B0 table (lut16)
  kCmykTableV4,         // the same table in a version 4 profile (lutAtoB)
  kGreyGamma18,         // grey, D65, gamma 1.8
  kP3PrimariesGamma18,  // gAMA 1/1.8 with P3's cHRM
  kBt2020SrgbCurve,     // BT.2020 primaries with sRGB's curve
};

std::vector<uint8_t> ProfileBytes(ProfileKind kind);

// Red, green, blue, alpha per pixel, rows top first.
struct Rgba {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> px;
  bool alpha = false;  // written with its alpha channel
  bool grey = false;   // red = green = blue: written as a grey file
  int bits = 8;        // grey files only: 1 keeps the top bit of each sample
  bool interlaced = false;
};

// Ramps of every hue at full and half saturation (what a wide-gamut profile
// moves most), with alpha from 0 to 255 when asked.
Rgba TestPicture(int32_t width, int32_t height, bool alpha);
Rgba GreyOf(const Rgba& img);

struct PngColour {
  std::vector<uint8_t> icc;  // iCCP when not empty
  bool srgb = false;         // sRGB, perceptual
  double gamma = 0;          // gAMA when > 0
  bool chrm = false;         // cHRM with Display P3's chromaticities
};
std::string WritePng(const Rgba& img, const PngColour& colour);

// Lossy WebP with alpha (its ALPH chunk), at `quality`.
std::string LossyWebpOf(const Rgba& img, float quality);

// Baseline JPEG through libjpeg of 1 (the red samples), 3 or 4 components
// (CMYK with Adobe's marker, the samples stored as given, or as YCCK).
std::string JpegOf(const Rgba& img, int components, bool ycck = false);
// `jpeg` with `profile` inserted after SOI as APP2 ICC_PROFILE markers of at
// most `piece` bytes each; `skip` >= 0 leaves that piece out.
std::string WithIccSegments(const std::string& jpeg, const std::vector<uint8_t>& profile,
                            size_t piece, int skip = -1);
// `jpeg` without its Adobe marker (APP14), which for CMYK says no more than
// that the samples are stored as Adobe stores them.
std::string WithoutAdobeMarker(const std::string& jpeg);
// The samples a pixel libjpeg decodes from `jpeg`: 4 of CMYK from a CMYK
// file, or 3 of RGB.
std::vector<uint8_t> DecodeSamples(const std::string& jpeg, int components, int32_t* width,
                                   int32_t* height);

// Lossless WebP with alpha; with a profile, the extended format's VP8X and
// ICCP chunks before the image.
std::string WebpOf(const Rgba& img, const std::vector<uint8_t>& profile);

// lcms2's conversion of `count` pixels in `format` to sRGB as blue, green,
// red bytes, with the intent a browser takes (perceptual through a table,
// else relative colorimetric) and no black point compensation.
std::vector<uint8_t> LcmsConvert(const std::vector<uint8_t>& profile, uint32_t format,
                                 const void* pixels, size_t count);

}  // namespace lienzo::rt::picture::colour_fixtures
