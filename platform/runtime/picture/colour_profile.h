#pragma once
// A picture's colours as the surface shows them (sRGB): the transform from
// the colour space a file declares (an embedded ICC profile, PNG's gAMA and
// cHRM, or the CICP code points of the newer formats) to sRGB, applied to
// decoded rows before anything averages them.
//
// A browser converts a tagged picture when it decodes it and then resamples;
// the page and the native hosts show what its <img> shows, so the choices
// are a browser's: a profile whose perceptual table is a lookup table (print
// and CMYK profiles) is converted through that table, one made of a matrix
// and curves (Display P3, Adobe RGB, camera RGB) relative colorimetrically,
// which for such a profile is the same conversion; neither compensates the
// black point. A picture with no profile, an sRGB one or one that cannot be
// used (broken, of another colour space than its pixels, a device link) has
// no transform at all: its pixels are left exactly as decoded.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

// What the decoded samples handed to a transform are.
enum class ColourSamples {
  kBgra,          // blue, green, red, alpha: converted in place, alpha kept
  kGreyBgra,      // the same with blue = green = red, for a grey profile
  kCmyk,          // 4 bytes of ink a pixel, converted into BGRA
  kInvertedCmyk,  // the same stored as 255 - ink (Adobe's JPEGs)
};

// PNG's colour chunks apart from iCCP, as libpng reads them.
struct PngColourChunks {
  bool srgb = false;
  std::optional<double> gamma;  // gAMA: the file gamma (0.45455 for 1 / 2.2)
  // cHRM: white point, then red, green and blue, each x then y.
  std::optional<std::array<double, 8>> chromaticities;
};

// CICP code points (ITU-T H.273), as AVIF and HEIC give colour without a
// profile. The matrix is the codec's own business (YUV to RGB); only the
// primaries and the transfer make the transform.
struct Cicp {
  int32_t primaries = 2;  // 1 BT.709 / sRGB, 9 BT.2020, 12 Display P3 (SMPTE EG 432)
  int32_t transfer = 2;   // 1/6/14/15 BT.709, 13 sRGB, 8 linear, 4 gamma 2.2, 16 PQ, 18 HLG
  int32_t matrix = 2;
};

class ColourTransform;
// Shared: the transforms of the last few profiles are kept, so that the
// pictures of one camera or one page do not each build theirs again.
using ColourTransformPtr = std::shared_ptr<const ColourTransform>;

class ColourTransform {
 public:
  // Null when the pixels are to be left as they are (see the top).
  // `usable`, where given, is told whether the profile could be used at all:
  // an sRGB one can (and needs no transform), a broken one cannot. PNG asks,
  // as its gAMA and cHRM speak only where its profile cannot.
  static ColourTransformPtr FromIcc(ByteSpan profile, ColourSamples samples,
                                    bool* usable = nullptr);
  // PNG's chunks as its specification ranks them after iCCP: sRGB means no
  // transform, then cHRM with gAMA. Either of those alone is left alone, as
  // browsers leave it (they do not guess the missing half; an old tool's
  // gAMA of 1 / 2.2 with no cHRM would otherwise darken every shadow).
  // `samples`: kBgra or kGreyBgra.
  static ColourTransformPtr FromPng(const PngColourChunks& chunks, ColourSamples samples);
  // BT.709 and sRGB primaries (unspecified ones too) mean no transform; Display
  // P3 and BT.2020 are converted with their transfer. PQ and HLG pictures are
  // shown as their codec decodes them by default, which maps neither to SDR:
  // those samples are taken with sRGB's curve (only their primaries move).
  static ColourTransformPtr FromCicp(const Cicp& cicp);

  ColourTransform(const ColourTransform&) = delete;
  ColourTransform& operator=(const ColourTransform&) = delete;
  ~ColourTransform();

  ColourSamples samples() const { return samples_; }

  // `width` BGRA pixels converted in place (kBgra, kGreyBgra); alpha is kept.
  // Safe to call from several threads at once on one transform.
  void Apply(uint8_t* bgra, int32_t width) const;
  // `width` pixels of 4 ink bytes into BGRA with alpha 255 (kCmyk,
  // kInvertedCmyk); thread-safe as Apply.
  void Convert(const uint8_t* cmyk, uint8_t* bgra, int32_t width) const;

 private:
  ColourTransform(void* transform, ColourSamples samples);
  // From an lcms2 profile the caller closes afterwards; `usable` as FromIcc.
  static ColourTransformPtr FromProfile(void* profile, ColourSamples samples, bool* usable);
  struct Shaper;
  struct InkTable;
  void* transform_;  // the lcms2 transform (no cache: shared between threads)
  ColourSamples samples_;
  // lcms2's own curves and matrix of a matrix-and-curves profile, taken out
  // of it and held to its result (see Shaper in the source).
  std::unique_ptr<const Shaper> shaper_;
  // The same for a CMYK profile: lcms2's own table of the conversion and its
  // interpolation (see InkTable in the source).
  std::unique_ptr<const InkTable> ink_;
  // A grey profile's conversion of each of the 256 levels, blue green red.
  std::array<uint8_t, 256 * 3> grey_{};
};

}  // namespace lienzo::rt::picture
