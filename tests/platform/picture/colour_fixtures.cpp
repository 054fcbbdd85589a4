/*
 * Builds, in memory, the inputs and expected colours of the colour tests. A profile starts as an
 * open lcms2 handle, which ProfileBytes serialises and closes; those bytes then go either into a
 * PNG, JPEG or WebP writer or to LcmsConvert, so the embedded profile and the reference come from
 * one source. Pixels travel as RGBA bytes in Rgba, and each writer picks the channels it needs
 * from them. The JPEG helpers work on finished files, adding or cutting marker segments without
 * touching the coded image. Nothing is shared between calls but constants, and several encoder
 * failures surface as std::runtime_error.
 */
#include "tests/platform/picture/colour_fixtures.h"

#include <lcms2.h>
#include <png.h>
#include <webp/encode.h>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <stdexcept>

#include "tests/platform/picture/libjpeg_encoder.h"

namespace lienzo::rt::picture::colour_fixtures {

namespace {

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};

// Type 4 is a power segment with a linear foot, its parameters in the order g, a, b, c, d: ((x +
// 0.055) / 1.055)^2.4 from 0.04045 up, and x / 12.92 below. The caller owns the curve, and here
// hands it on to Rgb.
cmsToneCurve* SrgbCurve() {
  static constexpr cmsFloat64Number kParams[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92,
                                                  0.04045};
  return cmsBuildParametricToneCurve(nullptr, 4, kParams);
}

// Takes ownership of `curve`: it stands for all three channels but is a single allocation, so it
// is freed once, after the profile has stored its own copy. Callers must not use or free it
// afterwards.
cmsHPROFILE Rgb(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p = cmsCreateRGBProfile(&kD65, &primaries, curves);
  cmsFreeToneCurve(curve);
  return p;
}

// WritePng spells out these same numbers in its cHRM chunk, so a change here must be made there
// too, or the PNG and its reference profile part.
constexpr cmsCIExyYTRIPLE kP3Primaries{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};

// Ink to Lab through a plain press model with a warm cast, so the table is
// plainly not the naive formula. The cargo: the Lab transform, and whether
// the table is version 2's lut16, whose 16-bit Lab puts L* 100 at 0xFF00
// (version 4's lutAtoB puts it at 0xFFFF).
struct PressCargo {
  cmsHTRANSFORM toLab;
  bool version2;
};

// Called once for each grid node, with inks from 0 (none) to 65535 (full). Bare paper gives RGB
// 0.98, 0.96, 0.89 and full black 0.02, 0.03, 0.04, so neither end is neutral. Returning 0 would
// stop the sampling.
int CmykSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto* press = static_cast<const PressCargo*>(cargo);
  const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
  const double rgb[3] = {(1 - c) * (1 - k) * 0.96 + 0.02, (1 - m) * (1 - k) * 0.93 + 0.03,
                         (1 - y) * (1 - k) * 0.85 + 0.04};
  cmsCIELab lab;
  cmsDoTransform(press->toLab, rgb, &lab, 1);
  // The two encodings must not be swapped: 0xFFFF read as version 2 would mean an L* of about
  // 100.4.
  if (press->version2)
    cmsFloat2LabEncodedV2(out, &lab);
  else
    cmsFloat2LabEncoded(out, &lab);
  return 1;
}

// A table of 9 points a side from ink to Lab, as print profiles are made:
// version 2 writes it as lut16, version 4 as lutAtoB (which needs its A and
// B curves, here the identity).
cmsHPROFILE CmykTable(double version) {
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  // Set before any tag is written, because lcms2 chooses between lut16 and lutAtoB from the
  // profile's version at that moment.
  cmsSetProfileVersion(p, version);
  cmsSetDeviceClass(p, cmsSigOutputClass);
  cmsSetColorSpace(p, cmsSigCmykData);
  cmsSetPCS(p, cmsSigLabData);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  PressCargo press{
      cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0),
      version < 4};
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
  // Allocated without values; the sampler then fills its 9^4 = 6561 nodes of three outputs each.
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(table, CmykSampler, &press, 0);
  cmsPipelineInsertStage(lut, cmsAT_BEGIN, table);
  if (!press.version2) {
    // Inserted at the beginning after the table is in place, so these curves run ahead of it, and
    // the next three behind it: the order curves, table, curves that lutAtoB can hold.
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  }
  // The only device table in the profile. It makes cmsIsCLUT answer yes for the perceptual intent
  // in LcmsConvert, and with no table back from Lab the profile serves as a source only.
  cmsWriteTag(p, cmsSigAToB0Tag, lut);
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsMLU* desc = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(desc, "en", "US", "test press");
  cmsWriteTag(p, cmsSigProfileDescriptionTag, desc);
  cmsMLUfree(desc);
  // The pipeline owns the stages inserted into it, so this frees the table and curves as well; the
  // profile keeps its own copy of the tag.
  cmsPipelineFree(lut);
  cmsDeleteTransform(press.toLab);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return p;
}

// Returns an open profile that the caller must close, as ProfileBytes does. A value outside the
// enumerators gives null, which ProfileBytes turns into an exception.
cmsHPROFILE Make(ProfileKind kind) {
  switch (kind) {
    case ProfileKind::kSrgb:
      return cmsCreate_sRGBProfile();
    case ProfileKind::kNearSrgb:
      // As some files embed sRGB, its colorants rounded otherwise.
      return Rgb({{0.6405, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}, SrgbCurve());
    case ProfileKind::kDisplayP3:
      return Rgb(kP3Primaries, SrgbCurve());
    // 563/256 is 2.19921875, a value that ICC's 8.8 fixed point holds exactly.
    case ProfileKind::kAdobeRgb:
      return Rgb({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                 cmsBuildGamma(nullptr, 563.0 / 256.0));
    case ProfileKind::kCmykTable:
      return CmykTable(2.1);
    case ProfileKind::kCmykTableV4:
      return CmykTable(4.3);
    case ProfileKind::kGreyGamma18: {
      cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
      cmsHPROFILE p = cmsCreateGrayProfile(&kD65, curve);
      cmsFreeToneCurve(curve);
      return p;
    }
    case ProfileKind::kP3PrimariesGamma18:
      return Rgb(kP3Primaries, cmsBuildGamma(nullptr, 1.8));
    case ProfileKind::kBt2020SrgbCurve:
      return Rgb({{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}, SrgbCurve());
  }
  return nullptr;
}

// Writes the low byte first unless `big`: 10 becomes 0A 00 00 00, or 00 00 00 0A when big.
void Append32(std::string& s, uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (big ? 24 - 8 * i : 8 * i)));
}

}  // namespace

std::vector<uint8_t> ProfileBytes(ProfileKind kind) {
  cmsHPROFILE p = Make(kind);
  if (p == nullptr) throw std::runtime_error("no profile");
  cmsUInt32Number size = 0;
  // With a null buffer lcms2 only reports the size needed; the second call fills the vector
  // allocated from it.
  cmsSaveProfileToMem(p, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(p, bytes.data(), &size);
  cmsCloseProfile(p);
  return bytes;
}

Rgba TestPicture(int32_t width, int32_t height, bool alpha) {
  Rgba img{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4), alpha};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &img.px[(static_cast<size_t>(y) * width + x) * 4];
      // Hue along x, saturation and lightness down y.
      const double h = 6.0 * x / width, s = 1.0 - 0.5 * (y % 16) / 15.0, v = 1.0 - 0.6 * y / height;
      const int sector = static_cast<int>(h) % 6;
      const double f = h - std::floor(h);
      const double lo = v * (1 - s), fall = v * (1 - s * f), rise = v * (1 - s * (1 - f));
      const double rgb[6][3] = {{v, rise, lo}, {fall, v, lo}, {lo, v, rise},
                                {lo, fall, v}, {rise, lo, v}, {v, lo, fall}};
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::lround(rgb[sector][k] * 255));
      // Each row starts 7 further on and wraps at 256: at width 40 the last pixel has 255 in row 0
      // and 262 % 256 = 6 in row 1. The max keeps a picture one pixel wide from dividing by zero.
      p[3] = alpha ? static_cast<uint8_t>((x * 255 / std::max(1, width - 1) + y * 7) % 256) : 255;
    }
  return img;
}

Rgba GreyOf(const Rgba& img) {
  Rgba g = img;
  g.grey = true;
  for (size_t i = 0; i < g.px.size(); i += 4) {
    // Integer weights of 3, 6 and 1 tenths, rounded down: pure red gives 765 / 10 = 76, and white
    // stays 255. Alpha is kept from the copy.
    const auto v = static_cast<uint8_t>((img.px[i] * 3 + img.px[i + 1] * 6 + img.px[i + 2]) / 10);
    g.px[i] = g.px[i + 1] = g.px[i + 2] = v;
  }
  return g;
}

std::string WritePng(const Rgba& img, const PngColour& colour) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::string out;
  // A libpng error in a later call jumps back here with a nonzero value, so this must be set up
  // before the writing starts.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng failed");
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
      },
      nullptr);
  const int type = img.grey ? (img.alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                            : (img.alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB);
  // PNG allows depths under 8 for grey without alpha only, so `bits` must stay 8 when alpha is
  // set.
  const int depth = img.grey ? img.bits : 8;
  png_set_IHDR(png, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height),
               depth, type, img.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // libpng refuses to write a profile it finds broken; the tests want one.
  png_set_benign_errors(png, 1);
  png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
  if (!colour.icc.empty())
    png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, colour.icc.data(),
                 static_cast<png_uint_32>(colour.icc.size()));
  if (colour.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  // gAMA holds the encoding exponent, the inverse of a profile's gamma: 1 / 1.8 here pairs with a
  // curve built with 1.8.
  if (colour.gamma > 0) png_set_gAMA(png, info, colour.gamma);
  if (colour.chrm)
    png_set_cHRM(png, info, 0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060);
  // Writes the header and the colour chunks, so everything set on `info` must come before it.
  png_write_info(png, info);
  if (depth < 8) png_set_packing(png);
  // Seven passes for Adam7, else one. Every pass is given all the full rows, and libpng picks out
  // the pixels belonging to it.
  const int passes = png_set_interlace_handling(png);
  const int channels = (img.grey ? 1 : 3) + (img.alpha ? 1 : 0);
  std::vector<uint8_t> row(static_cast<size_t>(img.width) * channels);
  for (int pass = 0; pass < passes; ++pass)
    for (int32_t y = 0; y < img.height; ++y) {
      for (int32_t x = 0; x < img.width; ++x) {
        const uint8_t* p = &img.px[(static_cast<size_t>(y) * img.width + x) * 4];
        uint8_t* q = &row[static_cast<size_t>(x) * channels];
        if (img.grey) {
          // Packing expects one sample a byte in its low bits: at 1 bit, 200 >> 7 is 1 and 100 >>
          // 7 is 0.
          q[0] = depth < 8 ? static_cast<uint8_t>(p[0] >> (8 - depth)) : p[0];
        } else {
          q[0] = p[0], q[1] = p[1], q[2] = p[2];
        }
        if (img.alpha) q[channels - 1] = p[3];
      }
      png_write_row(png, row.data());
    }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string LossyWebpOf(const Rgba& img, float quality) {
  uint8_t* encoded = nullptr;
  const size_t size =
      WebPEncodeRGBA(img.px.data(), img.width, img.height, img.width * 4, quality, &encoded);
  // 12 bytes is the RIFF header alone, and libwebp returns 0 on failure.
  if (size < 12) throw std::runtime_error("libwebp failed");
  std::string file(reinterpret_cast<char*>(encoded), size);
  WebPFree(encoded);
  return file;
}

std::string JpegOf(const Rgba& img, int components, bool ycck) {
  LibjpegEncoding e;
  if (ycck) e.stored = JCS_YCCK;
  e.width = img.width;
  e.height = img.height;
  e.components = components;
  e.quality = 95;
  std::vector<uint8_t> samples;
  for (size_t i = 0; i < img.px.size(); i += 4) {
    const uint8_t* p = &img.px[i];
    if (components == 1) {
      samples.push_back(p[0]);
    } else if (components == 3) {
      samples.insert(samples.end(), p, p + 3);
    } else {
      // Black follows the brightest channel and stays within 128 to 255: (200, 100, 50) gives 255
      // - 100 = 155. Read as inverted ink, that is 100 of black.
      const uint8_t k = static_cast<uint8_t>(255 - std::max({p[0], p[1], p[2]}) / 2);
      samples.insert(samples.end(), {p[0], p[1], p[2], k});
    }
  }
  const std::vector<uint8_t> bytes = EncodeWithLibjpeg(e, samples);
  return std::string(bytes.begin(), bytes.end());
}

std::string WithIccSegments(const std::string& jpeg, const std::vector<uint8_t>& profile,
                            size_t piece, int skip) {
  // Rounds up: 550 bytes in pieces of 300 make two, of 300 and 250. `piece` must be above 0 and at
  // most 65519 to fit the 16-bit length, and the count must fit one byte. An empty profile adds no
  // segment.
  const size_t count = (profile.size() + piece - 1) / piece;
  std::string segments;
  for (size_t i = 0; i < count; ++i) {
    // The remaining pieces keep their numbers and the full count, so a reader sees a gap, such as
    // 1 and 3 of 3.
    if (static_cast<int>(i) == skip) continue;
    const size_t n = std::min(piece, profile.size() - i * piece);
    // The length counts its own 2 bytes, the 12 of the identifier with its closing NUL, the number
    // and the count, but not the marker: 300 bytes of profile give 316.
    const size_t length = 2 + 14 + n;
    segments += "\xFF\xE2";
    segments.push_back(static_cast<char>(length >> 8));
    segments.push_back(static_cast<char>(length & 0xFF));
    segments.append("ICC_PROFILE", 12);
    segments.push_back(static_cast<char>(i + 1));
    segments.push_back(static_cast<char>(count));
    segments.append(reinterpret_cast<const char*>(profile.data() + i * piece), n);
  }
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

std::string WithoutAdobeMarker(const std::string& jpeg) {
  size_t at = 2;
  // Steps from segment to segment after SOI, so APP2 pieces put in front by WithIccSegments are
  // passed over. The first APP14 is cut, whatever it holds; if none is met the file comes back
  // unchanged.
  while (at + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[at]) == 0xFF) {
    const size_t length = static_cast<size_t>(static_cast<uint8_t>(jpeg[at + 2])) << 8 |
                          static_cast<uint8_t>(jpeg[at + 3]);
    if (static_cast<uint8_t>(jpeg[at + 1]) == 0xEE)
      return jpeg.substr(0, at) + jpeg.substr(at + 2 + length);
    at += 2 + length;
  }
  return jpeg;
}

std::vector<uint8_t> DecodeSamples(const std::string& jpeg, int components, int32_t* width,
                                   int32_t* height) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  // The standard handler ends the process on a fatal error, so `jpeg` must be a file that libjpeg
  // can decode.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()),
               static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Must be set between reading the header and starting the decode. For YCCK libjpeg converts to
  // CMYK, but it leaves Adobe's inversion in the samples.
  cinfo.out_color_space = components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  *width = static_cast<int32_t>(cinfo.output_width);
  *height = static_cast<int32_t>(cinfo.output_height);
  const size_t stride = static_cast<size_t>(*width) * components;
  std::vector<uint8_t> samples(stride * static_cast<size_t>(*height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &samples[static_cast<size_t>(cinfo.output_scanline) * stride];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return samples;
}

std::string WebpOf(const Rgba& img, const std::vector<uint8_t>& profile) {
  uint8_t* encoded = nullptr;
  const size_t size =
      WebPEncodeLosslessRGBA(img.px.data(), img.width, img.height, img.width * 4, &encoded);
  if (size < 12) throw std::runtime_error("libwebp failed");
  const std::string simple(reinterpret_cast<char*>(encoded), size);
  WebPFree(encoded);
  if (profile.empty()) return simple;
  std::string chunks = "VP8X";
  // VP8X carries 10 bytes: one of flags, three reserved, and three for each side of the canvas.
  Append32(chunks, 10, false);
  chunks.push_back(static_cast<char>(0x20 | 0x10));  // ICC profile, alpha
  chunks.append(3, '\0');
  // Each side is stored less one in 24 bits, low byte first: a width of 40 becomes 27 00 00.
  for (const int32_t side : {img.width - 1, img.height - 1})
    for (int i = 0; i < 3; ++i) chunks.push_back(static_cast<char>(side >> (8 * i)));
  chunks += "ICCP";
  Append32(chunks, static_cast<uint32_t>(profile.size()), false);
  chunks.append(reinterpret_cast<const char*>(profile.data()), profile.size());
  // RIFF chunks start at even offsets; the padding byte is not counted in the chunk's size.
  if (profile.size() % 2 != 0) chunks.push_back('\0');
  chunks += simple.substr(12);  // the VP8L chunk
  std::string file = "RIFF";
  // The RIFF size covers the four letters WEBP and all the chunks, but not RIFF or the size
  // itself.
  Append32(file, static_cast<uint32_t>(4 + chunks.size()), false);
  return file + "WEBP" + chunks;
}

std::vector<uint8_t> LcmsConvert(const std::vector<uint8_t>& profile, uint32_t format,
                                 const void* pixels, size_t count) {
  cmsHPROFILE source =
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  // A version 2 sRGB, so that lcms2 does not compensate the black point.
  cmsSetProfileVersion(srgb, 2.1);
  // Matrix and grey profiles made here have no perceptual table and take the colorimetric intent.
  const cmsUInt32Number intent = cmsIsCLUT(source, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)
                                     ? INTENT_PERCEPTUAL
                                     : INTENT_RELATIVE_COLORIMETRIC;
  cmsHTRANSFORM t = cmsCreateTransform(source, format, srgb, TYPE_BGR_8, intent, 0);
  std::vector<uint8_t> out(count * 3);
  if (t != nullptr) cmsDoTransform(t, pixels, out.data(), static_cast<cmsUInt32Number>(count));
  if (t != nullptr) cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(source);
  // Thrown only after both profiles are closed, so a failed conversion leaves no handle open.
  if (t == nullptr) throw std::runtime_error("lcms2 made no transform");
  return out;
}

}  // namespace lienzo::rt::picture::colour_fixtures
