// Pictures that declare their colour space are shown in sRGB: the pixels the
// loader shows equal lcms2's own conversion of the decoded pixels (with the
// intent a browser takes), then the same area average, within 2 levels, on
// the whole picture, the one averaged as it is decoded and the JPEG decoded
// at a reduced scale. The same files without a profile, with an sRGB one
// or with a broken one show exactly, byte for byte, what the untagged file
// shows.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>
#include <webp/encode.h>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_access.h"
#include "platform/runtime/picture/colour_profile.h"
#include "platform/runtime/picture/jpeg_testing.h"
#include "platform/runtime/picture/load_picture.h"
#include "tests/platform/picture/colour_fixtures.h"
#include "tests/platform/picture/libjpeg_encoder.h"
#include "tests/support/shown_pixels.h"
#include "tests/support/temp_dir.h"

namespace lienzo::rt::picture {
namespace {

using lienzo::testing::Shown;
using lienzo::testing::TempDir;
using lienzo::testing::WriteFileBytes;
using namespace colour_fixtures;

// The bitmap of a picture as BGRA bytes, rows top first.
std::vector<uint8_t> PixelsOf(const ole::PicturePtr& picture, int32_t* width, int32_t* height) {
  const auto bmp = reinterpret_cast<gdi::HBITMAP>(picture->Handle());
  const lienzo::testing::BitmapSize size = lienzo::testing::SizeOf(bmp);
  *width = size.width;
  *height = size.height;
  gdi::PixelView view;
  std::vector<uint8_t> bytes;
  if (!gdi::AccessPixels(bmp, &view)) return bytes;
  for (int32_t y = 0; y < size.height; ++y) {
    const uint8_t* row = view.top + static_cast<ptrdiff_t>(view.stride) * y;
    bytes.insert(bytes.end(), row, row + 4 * static_cast<ptrdiff_t>(size.width));
  }
  return bytes;
}

std::vector<uint8_t> ShownOf(const ole::PicturePtr& picture, int32_t w, int32_t h) {
  return Shown(reinterpret_cast<gdi::HBITMAP>(picture->Handle()), w, h);
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 256;
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

// BGRA pixels as the loader would take them from a file with no profile:
// an opaque lossless PNG (the reference is shown through the same copy).
std::string PngOfBgra(const std::vector<uint8_t>& bgra, int32_t w, int32_t h) {
  Rgba img{w, h, {}};
  img.px.resize(bgra.size());
  for (size_t i = 0; i < bgra.size(); i += 4) {
    img.px[i] = bgra[i + 2];
    img.px[i + 1] = bgra[i + 1];
    img.px[i + 2] = bgra[i];
    img.px[i + 3] = 255;
  }
  return WritePng(img, {});
}

enum class Kind {
  kJpegRgb,
  kJpegGrey,
  kJpegCmyk,
  kJpegYcck,
  kPngRgb,
  kPngRgba,
  kPngGrey,
  kPngChunks,  // no profile: gAMA 1 / 1.8 and Display P3's cHRM
  kWebpRgba
};

struct Case {
  const char* name;
  Kind kind;
  ProfileKind profile;
  int32_t width, height;
  int32_t shownWidth, shownHeight;
};

// A JPEG's tagged file and its untagged twin share their codestream.
struct Files {
  std::string tagged, untagged;
};

Files MakeFiles(const Case& c, const std::vector<uint8_t>& profile) {
  const Rgba img =
      TestPicture(c.width, c.height, c.kind == Kind::kPngRgba || c.kind == Kind::kWebpRgba);
  switch (c.kind) {
    case Kind::kJpegRgb:
    case Kind::kJpegGrey:
    case Kind::kJpegCmyk:
    case Kind::kJpegYcck: {
      const bool ink = c.kind == Kind::kJpegCmyk || c.kind == Kind::kJpegYcck;
      const std::string plain = JpegOf(img,
                                       c.kind == Kind::kJpegGrey ? 1
                                       : ink                     ? 4
                                                                 : 3,
                                       c.kind == Kind::kJpegYcck);
      // Pieces small enough that even a small profile takes several markers.
      return {WithIccSegments(plain, profile, 300), plain};
    }
    case Kind::kPngRgb:
    case Kind::kPngRgba:
    case Kind::kPngGrey:
    case Kind::kPngChunks: {
      Rgba png = img;
      if (c.kind == Kind::kPngGrey) png = GreyOf(img);
      PngColour tags;
      if (c.kind == Kind::kPngChunks) {
        tags.gamma = 1.0 / 1.8;
        tags.chrm = true;
      } else {
        tags.icc = profile;
      }
      return {WritePng(png, tags), WritePng(png, {})};
    }
    case Kind::kWebpRgba:
      return {WebpOf(img, profile), WebpOf(img, {})};
  }
  return {};
}

// lcms2's own conversion, with the intent a browser takes, of the pixels the
// loader decodes without the profile.
std::vector<uint8_t> Reference(const Case& c, const Files& files,
                               const std::vector<uint8_t>& profile, const std::string& untaggedPath,
                               int32_t* w, int32_t* h) {
  const Rgba img =
      TestPicture(c.width, c.height, c.kind == Kind::kPngRgba || c.kind == Kind::kWebpRgba);
  std::vector<uint8_t> bgra;
  switch (c.kind) {
    case Kind::kJpegRgb:
    case Kind::kJpegGrey: {
      // Decoded at the scale the loader takes for the shown size.
      bgra = PixelsOf(LoadPicture(untaggedPath, {c.shownWidth, c.shownHeight}), w, h);
      if (c.kind == Kind::kJpegGrey) {
        std::vector<uint8_t> grey(bgra.size() / 4);
        for (size_t i = 0; i < grey.size(); ++i) grey[i] = bgra[i * 4];
        const std::vector<uint8_t> bgr =
            LcmsConvert(profile, TYPE_GRAY_8, grey.data(), grey.size());
        for (size_t i = 0; i < grey.size(); ++i) std::memcpy(&bgra[i * 4], &bgr[i * 3], 3);
        return bgra;
      }
      const std::vector<uint8_t> bgr =
          LcmsConvert(profile, TYPE_BGRA_8, bgra.data(), bgra.size() / 4);
      for (size_t i = 0; i < bgra.size() / 4; ++i) std::memcpy(&bgra[i * 4], &bgr[i * 3], 3);
      return bgra;
    }
    case Kind::kJpegCmyk:
    case Kind::kJpegYcck: {
      // The ink the codec decodes, stored inverted (libjpeg writes Adobe's marker).
      const std::vector<uint8_t> ink = DecodeSamples(files.untagged, 4, w, h);
      const std::vector<uint8_t> bgr =
          LcmsConvert(profile, TYPE_CMYK_8_REV, ink.data(), ink.size() / 4);
      bgra.resize(ink.size());
      for (size_t i = 0; i < ink.size() / 4; ++i) {
        std::memcpy(&bgra[i * 4], &bgr[i * 3], 3);
        bgra[i * 4 + 3] = 255;
      }
      return bgra;
    }
    case Kind::kPngRgb:
    case Kind::kPngRgba:
    case Kind::kPngChunks:
    case Kind::kWebpRgba:
    case Kind::kPngGrey: {
      // Lossless: the source pixels themselves, converted, then composed
      // over the white background as the loader composes.
      const Rgba src = c.kind == Kind::kPngGrey ? GreyOf(img) : img;
      *w = src.width;
      *h = src.height;
      bgra.resize(src.px.size());
      std::vector<uint8_t> bgr;
      if (c.kind == Kind::kPngGrey) {
        std::vector<uint8_t> grey(src.px.size() / 4);
        for (size_t i = 0; i < grey.size(); ++i) grey[i] = src.px[i * 4];
        bgr = LcmsConvert(profile, TYPE_GRAY_8, grey.data(), grey.size());
      } else {
        bgr = LcmsConvert(profile, TYPE_RGBA_8, src.px.data(), src.px.size() / 4);
      }
      for (size_t i = 0; i < src.px.size() / 4; ++i) {
        const int a = src.px[i * 4 + 3];
        for (int k = 0; k < 3; ++k)
          bgra[i * 4 + k] =
              static_cast<uint8_t>((bgr[i * 3 + k] * a + 255 * (255 - a) + 127) / 255);
        bgra[i * 4 + 3] = 255;
      }
      return bgra;
    }
  }
  return bgra;
}

class ColourTest : public ::testing::TestWithParam<Case> {};

TEST_P(ColourTest, ShowsLcmsConversionOfTheDecodedPixels) {
  const Case& c = GetParam();
  const std::vector<uint8_t> profile = ProfileBytes(c.profile);
  ASSERT_FALSE(profile.empty());
  const Files files = MakeFiles(c, profile);
  TempDir dir;
  const std::string tagged = dir.File("tagged"), untagged = dir.File("untagged");
  WriteFileBytes(tagged, files.tagged);
  WriteFileBytes(untagged, files.untagged);

  int32_t rw = 0, rh = 0;
  const std::vector<uint8_t> reference = Reference(c, files, profile, untagged, &rw, &rh);
  ASSERT_FALSE(reference.empty());
  TempDir refDir;
  const std::string refPath = refDir.File("reference.png");
  WriteFileBytes(refPath, PngOfBgra(reference, rw, rh));
  const std::vector<uint8_t> expected = ShownOf(LoadPicture(refPath), c.shownWidth, c.shownHeight);

  // The decode for the shown size, averaged as it goes, and (at full size
  // where that is what the reference decoded) the whole picture.
  EXPECT_LE(MaxDifference(ShownOf(LoadPicture(tagged, {c.shownWidth, c.shownHeight, true}),
                                  c.shownWidth, c.shownHeight),
                          expected),
            2);
  EXPECT_LE(MaxDifference(ShownOf(LoadPicture(tagged, {c.shownWidth, c.shownHeight}), c.shownWidth,
                                  c.shownHeight),
                          expected),
            2);
  // A JPEG decoded on several cores converts each band's rows alike.
  if (c.kind == Kind::kJpegRgb || c.kind == Kind::kJpegGrey || c.kind == Kind::kJpegCmyk ||
      c.kind == Kind::kJpegYcck) {
    const std::vector<uint8_t> one = ShownOf(
        LoadPicture(tagged, {c.shownWidth, c.shownHeight, true}), c.shownWidth, c.shownHeight);
    const rt::picture::testing::ScopedJpegThreads threads(5);
    EXPECT_EQ(ShownOf(LoadPicture(tagged, {c.shownWidth, c.shownHeight, true}), c.shownWidth,
                      c.shownHeight),
              one);
    EXPECT_EQ(ShownOf(LoadPicture(tagged), c.shownWidth, c.shownHeight), [&] {
      const rt::picture::testing::ScopedJpegThreads single(1);
      return ShownOf(LoadPicture(tagged), c.shownWidth, c.shownHeight);
    }());
  }
  // The profile does change what is shown: the test would see it ignored.
  const std::vector<uint8_t> plain = ShownOf(
      LoadPicture(untagged, {c.shownWidth, c.shownHeight, true}), c.shownWidth, c.shownHeight);
  EXPECT_GT(MaxDifference(plain, expected), 4);
}

// Sizes: shown at full size, averaged from a full decode, and (256 x 192
// JPEGs shown 32 x 24) from libjpeg's 1/2 decode.
const Case kCases[] = {
    {"jpeg_p3", Kind::kJpegRgb, ProfileKind::kDisplayP3, 64, 48, 64, 48},
    {"jpeg_p3_averaged", Kind::kJpegRgb, ProfileKind::kDisplayP3, 64, 48, 21, 15},
    {"jpeg_p3_half_scale", Kind::kJpegRgb, ProfileKind::kDisplayP3, 256, 192, 32, 24},
    {"jpeg_adobe_rgb", Kind::kJpegRgb, ProfileKind::kAdobeRgb, 64, 48, 64, 48},
    {"jpeg_adobe_rgb_quarter_scale", Kind::kJpegRgb, ProfileKind::kAdobeRgb, 256, 192, 24, 18},
    {"jpeg_grey_gamma", Kind::kJpegGrey, ProfileKind::kGreyGamma18, 64, 48, 30, 20},
    {"jpeg_cmyk", Kind::kJpegCmyk, ProfileKind::kCmykTable, 64, 48, 64, 48},
    {"jpeg_cmyk_averaged", Kind::kJpegCmyk, ProfileKind::kCmykTable, 64, 48, 16, 12},
    {"jpeg_ycck_averaged", Kind::kJpegYcck, ProfileKind::kCmykTable, 64, 48, 16, 12},
    {"jpeg_cmyk_v4", Kind::kJpegCmyk, ProfileKind::kCmykTableV4, 64, 48, 64, 48},
    {"jpeg_cmyk_v4_averaged", Kind::kJpegCmyk, ProfileKind::kCmykTableV4, 64, 48, 16, 12},
    {"png_p3", Kind::kPngRgb, ProfileKind::kDisplayP3, 40, 30, 40, 30},
    {"png_p3_averaged", Kind::kPngRgb, ProfileKind::kDisplayP3, 40, 30, 13, 9},
    {"png_adobe_rgb_alpha", Kind::kPngRgba, ProfileKind::kAdobeRgb, 40, 30, 40, 30},
    {"png_adobe_rgb_alpha_averaged", Kind::kPngRgba, ProfileKind::kAdobeRgb, 40, 30, 11, 7},
    {"png_grey_gamma", Kind::kPngGrey, ProfileKind::kGreyGamma18, 40, 30, 17, 13},
    // The reference converts with the profile the chunks make.
    {"png_gama_chrm_averaged", Kind::kPngChunks, ProfileKind::kP3PrimariesGamma18, 40, 30, 13, 9},
    {"webp_p3_alpha", Kind::kWebpRgba, ProfileKind::kDisplayP3, 40, 30, 40, 30},
};

INSTANTIATE_TEST_SUITE_P(Profiles, ColourTest, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Files whose colour information leaves the pixels as decoded: no profile,
// sRGB's own, and profiles that cannot be used. Each shows exactly what the
// untagged file shows, on every path, and none is an error.
struct Unchanged {
  const char* name;
  Kind kind;
  std::vector<uint8_t> (*profile)();
  bool splitWrong;  // the JPEG's markers do not add up to one profile
};

std::vector<uint8_t> SrgbBytes() {
  return ProfileBytes(ProfileKind::kSrgb);
}
std::vector<uint8_t> NearSrgbBytes() {
  return ProfileBytes(ProfileKind::kNearSrgb);
}

// How far lcms2's own conversion of every 3rd level of each channel through
// `profile` into sRGB moves a colour (most levels of any channel).
int LcmsMovesSrgbBy(const std::vector<uint8_t>& profile) {
  cmsHPROFILE source =
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t =
      cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  std::vector<uint8_t> in;
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 3)
      for (int b = 0; b < 256; b += 3) in.insert(in.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
  std::vector<uint8_t> out(in.size());
  cmsDoTransform(t, in.data(), out.data(), static_cast<cmsUInt32Number>(in.size() / 3));
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(source);
  int most = 0;
  for (size_t i = 0; i < in.size(); ++i) most = std::max(most, std::abs(in[i] - out[i]));
  return most;
}

std::vector<uint8_t> CutProfile() {
  std::vector<uint8_t> p = ProfileBytes(ProfileKind::kDisplayP3);
  p.resize(p.size() / 2);
  return p;
}
std::vector<uint8_t> GarbageProfile() {
  // A header that claims 600 bytes of an RGB display profile, then noise.
  std::vector<uint8_t> p = ProfileBytes(ProfileKind::kDisplayP3);
  for (size_t i = 132; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 37 + 11);
  return p;
}
std::vector<uint8_t> CmykProfileOnRgb() {
  return ProfileBytes(ProfileKind::kCmykTable);
}
std::vector<uint8_t> P3Bytes() {
  return ProfileBytes(ProfileKind::kDisplayP3);
}
std::vector<uint8_t> CutCmykProfile() {
  std::vector<uint8_t> p = ProfileBytes(ProfileKind::kCmykTable);
  p.resize(p.size() / 2);
  return p;
}

const Unchanged kUnchanged[] = {
    {"jpeg_srgb", Kind::kJpegRgb, SrgbBytes, false},
    {"jpeg_near_srgb", Kind::kJpegRgb, NearSrgbBytes, false},
    {"jpeg_cut_profile", Kind::kJpegRgb, CutProfile, false},
    {"jpeg_garbage_profile", Kind::kJpegRgb, GarbageProfile, false},
    {"jpeg_cmyk_profile_on_rgb", Kind::kJpegRgb, CmykProfileOnRgb, false},
    {"jpeg_pieces_missing", Kind::kJpegRgb, P3Bytes, true},
    // Ink shown by the plain formula, as with no profile; grey as decoded.
    {"jpeg_cmyk_cut_profile", Kind::kJpegCmyk, CutCmykProfile, false},
    {"jpeg_cmyk_rgb_profile", Kind::kJpegCmyk, P3Bytes, false},
    {"jpeg_ycck_garbage_profile", Kind::kJpegYcck, GarbageProfile, false},
    {"jpeg_grey_rgb_profile", Kind::kJpegGrey, P3Bytes, false},
    {"png_srgb", Kind::kPngRgb, SrgbBytes, false},
    {"png_near_srgb", Kind::kPngRgb, NearSrgbBytes, false},
    {"png_garbage_profile", Kind::kPngRgba, GarbageProfile, false},
    {"png_cut_profile", Kind::kPngRgb, CutProfile, false},
    {"webp_garbage_profile", Kind::kWebpRgba, GarbageProfile, false},
    {"webp_srgb", Kind::kWebpRgba, SrgbBytes, false},
};

class UnchangedTest : public ::testing::TestWithParam<Unchanged> {};

TEST_P(UnchangedTest, ShowsExactlyWhatTheUntaggedFileShows) {
  const Unchanged& u = GetParam();
  Case c{u.name, u.kind, ProfileKind::kSrgb, 96, 64, 96, 64};
  Files files = MakeFiles(c, u.profile());
  if (u.splitWrong) {
    // The second of three pieces left out.
    const std::vector<uint8_t> profile = u.profile();
    files.tagged = WithIccSegments(files.untagged, profile, (profile.size() + 2) / 3, 1);
  }
  TempDir dir;
  const std::string tagged = dir.File("tagged"), untagged = dir.File("untagged");
  WriteFileBytes(tagged, files.tagged);
  WriteFileBytes(untagged, files.untagged);
  // Whole, averaged as decoded, and (for the JPEG) at 1/4 scale; a JPEG
  // also in bands on several cores.
  const struct { int32_t w, h; } sizes[] = {{96, 64}, {31, 21}, {12, 8}};
  const bool jpeg = u.kind == Kind::kJpegRgb || u.kind == Kind::kJpegGrey ||
                    u.kind == Kind::kJpegCmyk || u.kind == Kind::kJpegYcck;
  for (const int32_t threads : {0, 5}) {
    if (threads != 0 && !jpeg) continue;
    SCOPED_TRACE("threads " + std::to_string(threads));
    const rt::picture::testing::ScopedJpegThreads pool(threads);
    int32_t w = 0, h = 0;
    EXPECT_EQ(PixelsOf(LoadPicture(tagged), &w, &h), PixelsOf(LoadPicture(untagged), &w, &h));
    for (const auto& s : sizes) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
      EXPECT_EQ(PixelsOf(LoadPicture(tagged, {s.w, s.h, true}), &w, &h),
                PixelsOf(LoadPicture(untagged, {s.w, s.h, true}), &w, &h));
      EXPECT_EQ(PixelsOf(LoadPicture(tagged, {s.w, s.h}), &w, &h),
                PixelsOf(LoadPicture(untagged, {s.w, s.h}), &w, &h));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, UnchangedTest, ::testing::ValuesIn(kUnchanged),
                         [](const auto& p) { return std::string(p.param.name); });

// The near sRGB above is one that lcms2 would have moved by a level
// (else its cases would show nothing), and Adobe RGB, the nearest of the
// others, moves far more and is converted.
TEST(NearSrgbProfile, IsOneLevelAwayAndOthersAreNot) {
  EXPECT_EQ(LcmsMovesSrgbBy(NearSrgbBytes()), 1);
  EXPECT_GT(LcmsMovesSrgbBy(ProfileBytes(ProfileKind::kAdobeRgb)), 1);
  EXPECT_NE(ColourTransform::FromIcc(ProfileBytes(ProfileKind::kAdobeRgb), ColourSamples::kBgra),
            nullptr);
  bool usable = false;
  EXPECT_EQ(ColourTransform::FromIcc(NearSrgbBytes(), ColourSamples::kBgra, &usable), nullptr);
  EXPECT_TRUE(usable);
}

// A CMYK JPEG is taken as Adobe's (255 - ink stored) with or without Adobe's
// marker, as a browser's <img> takes it: the file without the marker shows
// what the file with it shows, through its profile and without one.
TEST(CmykJpeg, WithoutAdobesMarkerShowsAsWithIt) {
  const Case c{"cmyk", Kind::kJpegCmyk, ProfileKind::kCmykTable, 96, 64, 96, 64};
  const Files files = MakeFiles(c, ProfileBytes(c.profile));
  for (const std::string* jpeg : {&files.tagged, &files.untagged}) {
    SCOPED_TRACE(jpeg == &files.tagged ? "with a profile" : "without a profile");
    const std::string bare = WithoutAdobeMarker(*jpeg);
    ASSERT_LT(bare.size(), jpeg->size());
    TempDir dir;
    const std::string marked = dir.File("marked.jpg"), unmarked = dir.File("unmarked.jpg");
    WriteFileBytes(marked, *jpeg);
    WriteFileBytes(unmarked, bare);
    int32_t w = 0, h = 0;
    EXPECT_EQ(PixelsOf(LoadPicture(unmarked), &w, &h), PixelsOf(LoadPicture(marked), &w, &h));
    EXPECT_EQ(PixelsOf(LoadPicture(unmarked, {31, 21, true}), &w, &h),
              PixelsOf(LoadPicture(marked, {31, 21, true}), &w, &h));
  }
}

// PNG's own chunks without a profile: sRGB means nothing to do, even beside
// gAMA; gAMA with cHRM is converted as a profile made of them, either one
// alone is left alone (as browsers do); an embedded profile outranks them.
struct ChunkCase {
  const char* name;
  PngColour tags;
  // The profile the reference converts with; kSrgb: the pixels unchanged.
  ProfileKind reference;
};

const ChunkCase kChunkCases[] = {
    {"gama_only", {{}, false, 1.0 / 1.8, false}, ProfileKind::kSrgb},
    {"gama_chrm", {{}, false, 1.0 / 1.8, true}, ProfileKind::kP3PrimariesGamma18},
    {"chrm_only", {{}, false, 0, true}, ProfileKind::kSrgb},
    // The gAMA an sRGB file carries for readers without sRGB: alone it would
    // be a plain 2.2 power, which differs in the darks.
    {"srgb_beside_gama", {{}, true, 0.45455, false}, ProfileKind::kSrgb},
    {"gama_of_srgb_only", {{}, false, 0.45455, false}, ProfileKind::kSrgb},
    {"icc_beside_gama",
     {ProfileBytes(ProfileKind::kAdobeRgb), false, 1.0 / 1.8, false},
     ProfileKind::kAdobeRgb},
    // An embedded sRGB profile changes nothing, and gAMA and cHRM beside it
    // are not asked instead.
    {"srgb_icc_beside_gama_chrm",
     {ProfileBytes(ProfileKind::kSrgb), false, 1.0 / 1.8, true},
     ProfileKind::kSrgb},
};

class PngChunkTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(PngChunkTest, FollowsTheChunksInTheirRank) {
  const ChunkCase& k = GetParam();
  const Rgba img = TestPicture(40, 30, false);
  TempDir dir;
  const std::string path = dir.File("chunks.png");
  WriteFileBytes(path, WritePng(img, k.tags));
  std::vector<uint8_t> bgra(img.px.size());
  if (k.reference == ProfileKind::kSrgb) {
    for (size_t i = 0; i < img.px.size(); i += 4) {
      bgra[i] = img.px[i + 2];
      bgra[i + 1] = img.px[i + 1];
      bgra[i + 2] = img.px[i];
      bgra[i + 3] = 255;
    }
  } else {
    const std::vector<uint8_t> bgr =
        LcmsConvert(ProfileBytes(k.reference), TYPE_RGBA_8, img.px.data(), img.px.size() / 4);
    for (size_t i = 0; i < img.px.size() / 4; ++i) {
      std::memcpy(&bgra[i * 4], &bgr[i * 3], 3);
      bgra[i * 4 + 3] = 255;
    }
  }
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> shown = PixelsOf(LoadPicture(path), &w, &h);
  if (k.reference == ProfileKind::kSrgb)
    EXPECT_EQ(shown, bgra);
  else
    EXPECT_LE(MaxDifference(shown, bgra), 2);
}

INSTANTIATE_TEST_SUITE_P(Png, PngChunkTest, ::testing::ValuesIn(kChunkCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The transform for the codecs that give colour as CICP code points.
TEST(CicpTest, SrgbAndBt709AreNoTransformAndWideGamutsConvert) {
  EXPECT_EQ(ColourTransform::FromCicp({1, 13, 0}), nullptr);
  EXPECT_EQ(ColourTransform::FromCicp({1, 1, 1}), nullptr);
  EXPECT_EQ(ColourTransform::FromCicp({2, 2, 2}), nullptr);
  // PQ and HLG as their codec decodes them (none of the codecs maps them by
  // default): its samples taken with sRGB's curve, so with BT.709's
  // primaries they are left alone, with BT.2020's they are brought in.
  EXPECT_EQ(ColourTransform::FromCicp({1, 16, 1}), nullptr);
  EXPECT_EQ(ColourTransform::FromCicp({1, 18, 1}), nullptr);
  const struct {
    Cicp cicp;
    ProfileKind reference;
  } cases[] = {{{12, 13, 0}, ProfileKind::kDisplayP3},
               {{9, 13, 9}, ProfileKind::kBt2020SrgbCurve},
               {{9, 16, 9}, ProfileKind::kBt2020SrgbCurve},
               {{9, 18, 9}, ProfileKind::kBt2020SrgbCurve}};
  const Rgba img = TestPicture(32, 8, false);
  std::vector<uint8_t> bgra(img.px.size());
  for (size_t i = 0; i < img.px.size(); i += 4) {
    bgra[i] = img.px[i + 2];
    bgra[i + 1] = img.px[i + 1];
    bgra[i + 2] = img.px[i];
    bgra[i + 3] = img.px[i + 3];
  }
  for (const auto& c : cases) {
    const ColourTransformPtr t = ColourTransform::FromCicp(c.cicp);
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> converted = bgra;
    t->Apply(converted.data(), img.width * img.height);
    const std::vector<uint8_t> bgr =
        LcmsConvert(ProfileBytes(c.reference), TYPE_RGBA_8, img.px.data(), img.px.size() / 4);
    std::vector<uint8_t> expected = bgra;
    for (size_t i = 0; i < bgra.size() / 4; ++i) std::memcpy(&expected[i * 4], &bgr[i * 3], 3);
    EXPECT_LE(MaxDifference(converted, expected), 1);
  }
}

// Ink converted through a CMYK profile's table gives lcms2's own 8-bit
// conversion within a level, stored as ink or inverted, from a version 2 or
// 4 profile: every ink at the table's points, between them and at the ends,
// and mixtures.
TEST(CmykTransform, GivesLcmsOwnConversion) {
  const struct {
    ProfileKind profile;
    ColourSamples samples;
    uint32_t format;
  } cases[] = {{ProfileKind::kCmykTable, ColourSamples::kInvertedCmyk, TYPE_CMYK_8_REV},
               {ProfileKind::kCmykTable, ColourSamples::kCmyk, TYPE_CMYK_8},
               {ProfileKind::kCmykTableV4, ColourSamples::kCmyk, TYPE_CMYK_8}};
  std::vector<uint8_t> ink;
  for (int c = 0; c < 256; c += 17)
    for (int m = 3; m < 256; m += 21)
      for (int y = 0; y < 256; y += 15)
        for (int k = 1; k < 256; k += 23)
          ink.insert(ink.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(m),
                                 static_cast<uint8_t>(y), static_cast<uint8_t>(k)});
  for (const int v : {0, 255}) ink.insert(ink.end(), 4, static_cast<uint8_t>(v));
  const auto pixels = static_cast<int32_t>(ink.size() / 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.samples));
    const std::vector<uint8_t> profile = ProfileBytes(c.profile);
    const ColourTransformPtr t = ColourTransform::FromIcc(profile, c.samples);
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> bgra(ink.size());
    t->Convert(ink.data(), bgra.data(), pixels);
    const std::vector<uint8_t> bgr = LcmsConvert(profile, c.format, ink.data(), ink.size() / 4);
    int worst = 0;
    for (int32_t i = 0; i < pixels; ++i) {
      for (int ch = 0; ch < 3; ++ch)
        worst = std::max(worst, std::abs(bgra[i * 4 + ch] - bgr[i * 3 + ch]));
      EXPECT_EQ(bgra[i * 4 + 3], 255);
    }
    EXPECT_LE(worst, 1);
  }
}

// One transform serves the JPEG decoder's bands on several threads at once:
// each thread's rows come out as the same rows converted alone, for the
// table paths (matrix and curves; a CMYK table) and grey.
TEST(ColourTransformThreads, ConvertsTheSameOnManyThreadsAtOnce) {
  const struct {
    ProfileKind profile;
    ColourSamples samples;
  } cases[] = {{ProfileKind::kAdobeRgb, ColourSamples::kBgra},
               {ProfileKind::kCmykTable, ColourSamples::kInvertedCmyk},
               {ProfileKind::kGreyGamma18, ColourSamples::kGreyBgra}};
  const Rgba img = TestPicture(256, 64, false);
  for (const auto& c : cases) {
    const ColourTransformPtr t = ColourTransform::FromIcc(ProfileBytes(c.profile), c.samples);
    ASSERT_NE(t, nullptr);
    const bool cmyk = c.samples == ColourSamples::kInvertedCmyk;
    const auto run = [&](std::vector<uint8_t>& out) {
      out.assign(img.px.size(), 0);
      for (int32_t y = 0; y < img.height; ++y) {
        const size_t at = static_cast<size_t>(y) * img.width * 4;
        if (cmyk) {
          t->Convert(&img.px[at], &out[at], img.width);
        } else {
          std::memcpy(&out[at], &img.px[at], static_cast<size_t>(img.width) * 4);
          t->Apply(&out[at], img.width);
        }
      }
    };
    std::vector<uint8_t> alone;
    run(alone);
    std::vector<std::vector<uint8_t>> results(8);
    std::vector<std::thread> threads;
    for (auto& r : results)
      threads.emplace_back([&run, &r] {
        for (int k = 0; k < 4; ++k) run(r);
      });
    for (auto& th : threads) th.join();
    for (const auto& r : results) EXPECT_EQ(r, alone);
  }
}

}  // namespace
}  // namespace lienzo::rt::picture
