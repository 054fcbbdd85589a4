// AVIF, HEIC and JPEG XL: every fixture against its codec's own decode
// (avifdec, heif-convert, djxl; see fixtures/make_heif_jxl_fixtures.sh),
// whole and as shown; the container's and the codestream's turns; JPEG XL's
// reduced decode against its full one; and damaged files refused with the
// loader's own numbers, leaving nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/picture/heic_decoder.h"
#include "platform/runtime/picture/heif_container.h"
#include "platform/runtime/picture/jxl_decoder.h"
#include "platform/runtime/picture/load_picture.h"
#include "platform/runtime/picture/picture_file.h"
#include "platform/runtime/picture/picture_formats.h"
#include "platform/runtime/picture/raster.h"
#include "tests/platform/picture/pam_reference.h"
#include "tests/support/bmp_file.h"
#include "tests/support/error_of.h"
#include "tests/support/shown_pixels.h"
#include "tests/support/temp_dir.h"

namespace lienzo::rt::picture {
namespace {

using lienzo::testing::ErrorOf;
using testing::BitmapPixels;
using testing::FixturePath;
using testing::ReadBytes;
using testing::ReadPam;
using testing::Rgba;
using Bytes = std::vector<uint8_t>;

struct CodecCase {
  const char* file;  // under the fixtures folder
  int tolerance;     // largest difference from the codec's own decode
};

// The codecs' own tools convert to 8 bits as the loader does (libavif's own
// conversion, libheif's, libjxl's), so only rounding may differ.
const CodecCase kCases[] = {
    {"avif/avif_8bit.avif", 1},        {"avif/avif_10bit.avif", 1},
    {"avif/avif_420.avif", 1},         {"avif/avif_alpha.avif", 1},
    {"avif/avif_irot1.avif", 1},       {"avif/avif_irot3_imir0.avif", 1},
    {"avif/avif_imir1.avif", 1},       {"avif/avif_sequence.avif", 1},
    {"heic/heic_plain.heic", 1},       {"heic/heic_10bit.heic", 1},
    {"heic/heic_alpha.heic", 1},       {"jxl/jxl_lossless.jxl", 1},
    {"jxl/jxl_lossless_alpha.jxl", 1}, {"jxl/jxl_lossy.jxl", 1},
    {"jxl/jxl_alpha.jxl", 1},          {"jxl/jxl_orient6.jxl", 1},
    {"jxl/jxl_animation.jxl", 1},
};

// The reference composed over the white picture background, as 0x00RRGGBB.
std::vector<uint32_t> OverWhite(const Rgba& ref) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < ref.height; ++y) {
    for (int32_t x = 0; x < ref.width; ++x) {
      const uint8_t* p = ref.At(x, y);
      uint32_t rgb = 0;
      for (int ch = 0; ch < 3; ++ch) rgb = rgb << 8 | ComposeChannel(p[ch], p[3], 255);
      out.push_back(rgb);
    }
  }
  return out;
}

int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  EXPECT_EQ(a.size(), b.size());
  int worst = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (i % 4 == 3) continue;  // the unused byte
    worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
  }
  return worst;
}

class CodecFixture : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecFixture, MatchesTheCodecsOwnDecode) {
  const CodecCase& c = GetParam();
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  const Rgba ref = ReadPam(FixturePath(std::string(c.file) + ".pam"));
  {
    const ole::PicturePtr pic = LoadPicture(FixturePath(c.file));
    ASSERT_TRUE(pic);
    ASSERT_EQ(pic->Type(), ole::PICTYPE_BITMAP);
    Rgba got;
    ASSERT_TRUE(BitmapPixels(pic->Handle(), &got));
    ASSERT_EQ(got.width, ref.width);
    ASSERT_EQ(got.height, ref.height);
    const std::vector<uint32_t> want = OverWhite(ref);
    int worst = 0;
    for (int32_t y = 0; y < ref.height; ++y) {
      for (int32_t x = 0; x < ref.width; ++x) {
        const uint32_t w = want[size_t(y) * ref.width + x];
        const uint8_t* g = got.At(x, y);
        for (int ch = 0; ch < 3; ++ch)
          worst = std::max(worst, std::abs(int((w >> (16 - 8 * ch)) & 0xFF) - g[ch]));
        ASSERT_EQ(g[3], 255);
      }
    }
    EXPECT_LE(worst, c.tolerance);
    RecordProperty("largest_difference", worst);

    // The same bytes from memory are the same picture.
    const Bytes bytes = ReadBytes(FixturePath(c.file));
    const ole::PicturePtr fromMemory =
        LoadPicture(PictureSource::Memory(bytes.data(), bytes.size()));
    Rgba again;
    ASSERT_TRUE(BitmapPixels(fromMemory->Handle(), &again));
    EXPECT_EQ(again.pixels, got.pixels);
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
}

// Loaded as shown (the rows averaged as they are handed over) and copied to
// the shown size: the codec's own decode copied the same way, within 1.
TEST_P(CodecFixture, ShownIsTheCodecsDecodeStretched) {
  const CodecCase& c = GetParam();
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  const Rgba ref = ReadPam(FixturePath(std::string(c.file) + ".pam"));
  {
    const std::string bmp = lienzo::testing::Bmp24(ref.width, ref.height, OverWhite(ref));
    const ole::PicturePtr reference = LoadPicture(
        PictureSource::Memory(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size()));
    const lienzo::testing::BitmapSize kSizes[] = {
        {7, 5}, {ref.width - 1, ref.height}, {1, 1}, {3, 19}, {ref.width * 2, ref.height}};
    for (const auto s : kSizes) {
      SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
      const ole::PicturePtr shown = LoadPicture(FixturePath(c.file), {s.width, s.height, true});
      ASSERT_TRUE(shown);
      const std::vector<uint8_t> want =
          lienzo::testing::Shown(reference->Handle(), s.width, s.height);
      ASSERT_FALSE(want.empty());
      EXPECT_LE(LargestDifference(lienzo::testing::Shown(shown->Handle(), s.width, s.height), want),
                c.tolerance);
    }
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CodecFixture, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CodecCase>& p) {
                           std::string name = p.param.file;
                           std::replace_if(
                               name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); },
                               '_');
                           return name;
                         });

// Each file goes to its own row of the table, by its brands or signature,
// from its head alone as from the whole file; a file type box of another
// family (an MP4 video, a QuickTime movie) goes to none.
TEST(HeifJxlFormats, ClaimedByTheirBytes) {
  const struct {
    const char* file;
    const char* format;
  } kClaims[] = {
      {"avif/avif_8bit.avif", "AVIF"},     {"avif/avif_sequence.avif", "AVIF"},
      {"heic/heic_plain.heic", "HEIC"},    {"heic/heic_alpha.heic", "HEIC"},
      {"jxl/jxl_lossless.jxl", "JPEG XL"}, {"jxl/jxl_orient6.jxl", "JPEG XL"},
  };
  for (const auto& c : kClaims) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = ReadBytes(FixturePath(c.file));
    const PictureFormat* format = SniffFormat(bytes);
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->name, c.format);
    const ByteSpan head(bytes.data(), std::min(bytes.size(), kPictureHeadBytes));
    EXPECT_EQ(SniffHead(head, bytes.size()), format);
  }
  // The JPEG XL container's signature box; and an AVIF whose own brand sits
  // among the compatible ones behind a generic major brand.
  const Bytes container = {0, 0, 0, 12, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A, 0, 0, 0, 20};
  ASSERT_NE(SniffFormat(container), nullptr);
  EXPECT_STREQ(SniffFormat(container)->name, "JPEG XL");
  const Bytes generic = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'm', 'i', 'f', '1',
                         0, 0, 0, 0,  'm', 'i', 'a', 'f', 'a', 'v', 'i', 'f'};
  ASSERT_NE(SniffFormat(generic), nullptr);
  EXPECT_STREQ(SniffFormat(generic)->name, "AVIF");
  EXPECT_FALSE(SniffHeic(generic)) << "a file is never both";
  const Bytes video = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm',
                       0, 0, 2, 0,  'i', 's', 'o', 'm', 'm', 'p', '4', '1'};
  EXPECT_EQ(SniffFormat(video), nullptr);
}

// Upright whatever the container or codestream stores: red top-left, green
// top-right, blue bottom-left, yellow bottom-right, on the 33 x 25 picture.
TEST(HeifJxlOrientation, TurnedFilesShowUpright) {
  const char* const kTurned[] = {"avif/avif_irot1.avif", "avif/avif_irot3_imir0.avif",
                                 "avif/avif_imir1.avif", "jxl/jxl_orient6.jxl",
                                 "heic/heic_exif6.heic", "avif/avif_8bit.avif"};
  // irot3_imir0 and imir1 store a mirrored picture: they show it mirrored back
  // only as their own decoder would, so the quadrants follow the reference.
  for (const char* file : kTurned) {
    SCOPED_TRACE(file);
    const ole::PicturePtr pic = LoadPicture(FixturePath(file));
    Rgba got;
    ASSERT_TRUE(BitmapPixels(pic->Handle(), &got));
    const Rgba ref = ReadPam(FixturePath(std::string(file) + ".pam"));
    ASSERT_EQ(got.width, ref.width);
    ASSERT_EQ(got.height, ref.height);
    const int32_t corners[4][2] = {
        {3, 3}, {ref.width - 4, 3}, {3, ref.height - 4}, {ref.width - 4, ref.height - 4}};
    for (const auto& xy : corners)
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(got.At(xy[0], xy[1])[ch], ref.At(xy[0], xy[1])[ch], 24);
  }
  // The stored quadrants, turned: irot 1 puts the top-right (green) at the
  // top-left; the codestream's orientation 6 and the EXIF one show the
  // picture as taken.
  const auto red = [](const uint8_t* p) { return p[0] > 180 && p[1] < 80 && p[2] < 80; };
  const auto green = [](const uint8_t* p) { return p[0] < 80 && p[1] > 160 && p[2] < 80; };
  Rgba irot, jxl, exif;
  ASSERT_TRUE(BitmapPixels(LoadPicture(FixturePath("avif/avif_irot1.avif"))->Handle(), &irot));
  ASSERT_TRUE(BitmapPixels(LoadPicture(FixturePath("jxl/jxl_orient6.jxl"))->Handle(), &jxl));
  ASSERT_TRUE(BitmapPixels(LoadPicture(FixturePath("heic/heic_exif6.heic"))->Handle(), &exif));
  EXPECT_EQ(irot.width, 25);
  EXPECT_TRUE(green(irot.At(3, 3)));
  EXPECT_EQ(jxl.width, 33);
  EXPECT_TRUE(red(jxl.At(3, 3)));
  // A HEIC with no rotation property: its EXIF orientation 6 turns it.
  EXPECT_EQ(exif.width, 33);
  EXPECT_TRUE(red(exif.At(3, 3)));
}

TEST(HeifContainer, RotationAndMirrorAsOneOrientation) {
  // Each: quarter turns anticlockwise, then a mirror, as the EXIF orientation.
  const struct {
    int32_t turns;
    bool mirror;
    bool topBottom;
    int32_t orientation;
  } kCasesTable[] = {
      {0, false, false, 1}, {1, false, false, 8}, {2, false, false, 3}, {3, false, false, 6},
      {0, true, false, 2},  {0, true, true, 4},   {1, true, false, 7},  {1, true, true, 5},
      {2, true, false, 4},  {2, true, true, 2},   {3, true, false, 5},  {3, true, true, 7},
  };
  for (const auto& c : kCasesTable)
    EXPECT_EQ(ContainerOrientation(c.turns, c.mirror, c.topBottom), c.orientation)
        << c.turns << " " << c.mirror << " " << c.topBottom;
}

TEST(HeifContainer, ExifItemsAndTurnProperties) {
  const Bytes tiff = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3,
                      0,   0,   0, 1,  0, 6, 0, 0, 0, 0, 0,    0,    0, 0};
  Bytes withOffset = {0, 0, 0, 0};
  withOffset.insert(withOffset.end(), tiff.begin(), tiff.end());
  Bytes withHeader = {0, 0, 0, 6, 'E', 'x', 'i', 'f', 0, 0};
  withHeader.insert(withHeader.end(), tiff.begin(), tiff.end());
  EXPECT_EQ(ExifItemOrientation(tiff), 6);
  EXPECT_EQ(ExifItemOrientation(withOffset), 6);
  EXPECT_EQ(ExifItemOrientation(withHeader), 6);
  EXPECT_EQ(ExifItemOrientation(Bytes(40, 0)), 1);
  EXPECT_EQ(ExifItemOrientation(Bytes{}), 1);

  EXPECT_TRUE(HasContainerTurn(ReadBytes(FixturePath("avif/avif_irot1.avif"))));
  EXPECT_TRUE(HasContainerTurn(ReadBytes(FixturePath("avif/avif_imir1.avif"))));
  EXPECT_FALSE(HasContainerTurn(ReadBytes(FixturePath("avif/avif_8bit.avif"))));
  EXPECT_FALSE(HasContainerTurn(ReadBytes(FixturePath("heic/heic_plain.heic"))));
  EXPECT_FALSE(HasContainerTurn(ReadBytes(FixturePath("heic/heic_exif6.heic"))));
  Bytes cut = ReadBytes(FixturePath("avif/avif_irot1.avif"));
  cut.resize(40);
  EXPECT_FALSE(HasContainerTurn(cut));
}

// JPEG XL shown at most a 24th of its size on both sides decodes
// only its block averages: other pixels than the full decode (so the smaller
// decode did happen), and what it shows stays within the bound the JPEG
// shrink keeps. A little larger, the full decode is taken.
TEST(JxlReducedDecode, ShowsWhatTheFullDecodeShowsWithinTheBound) {
  const Bytes bytes = ReadBytes(FixturePath("jxl/jxl_photo.jxl"));  // 640 x 480, lossy
  BufferRaster full;
  ASSERT_EQ(DecodeJxl(bytes, full).status, DecodeStatus::kOk);
  const std::vector<uint8_t> fullPixels(full.raster().top,
                                        full.raster().top + full.raster().stride * 480);
  const struct {
    lienzo::testing::BitmapSize shown;
    bool reduced;
  } kShown[] = {{{26, 20}, true},  {{20, 15}, true},  {{7, 3}, true},
                {{27, 20}, false}, {{26, 21}, false}, {{40, 30}, false}};
  for (const auto& s : kShown) {
    SCOPED_TRACE(::testing::Message() << s.shown.width << "x" << s.shown.height);
    BufferRaster part;
    part.shown = {s.shown.width, s.shown.height, false};
    ASSERT_EQ(DecodeJxl(bytes, part).status, DecodeStatus::kOk);
    ASSERT_EQ(part.raster().width, 640);
    ASSERT_EQ(part.raster().height, 480);
    const std::vector<uint8_t> partPixels(part.raster().top,
                                          part.raster().top + part.raster().stride * 480);
    EXPECT_EQ(partPixels != fullPixels, s.reduced);

    const ole::PicturePtr whole = LoadPicture(FixturePath("jxl/jxl_photo.jxl"));
    const ole::PicturePtr shown =
        LoadPicture(FixturePath("jxl/jxl_photo.jxl"), {s.shown.width, s.shown.height, true});
    const std::vector<uint8_t> exact =
        lienzo::testing::Shown(whole->Handle(), s.shown.width, s.shown.height);
    const std::vector<uint8_t> got =
        lienzo::testing::Shown(shown->Handle(), s.shown.width, s.shown.height);
    ASSERT_EQ(got.size(), exact.size());
    int worst = 0;
    int64_t sum = 0, channels = 0;
    for (size_t i = 0; i < exact.size(); ++i) {
      if (i % 4 == 3) continue;
      const int d = std::abs(int{exact[i]} - int{got[i]});
      worst = std::max(worst, d);
      sum += d;
      ++channels;
    }
    RecordProperty("max", worst);
    EXPECT_LE(worst, 12);
    EXPECT_LE(double(sum) / double(channels), 0.5);
    if (!s.reduced) {
      EXPECT_EQ(worst, 0);
    }
  }
}

// ---- Damage -------------------------------------------------------------

void Put32Be(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

size_t Find(const Bytes& b, const char* tag) {
  const auto at = std::search(b.begin(), b.end(), tag, tag + std::strlen(tag));
  EXPECT_NE(at, b.end()) << tag;
  return at == b.end() ? 0 : size_t(at - b.begin());
}

Bytes Cut(const char* file, double fraction) {
  Bytes b = ReadBytes(FixturePath(file));
  b.resize(size_t(double(b.size()) * fraction));
  return b;
}

// Every spatial extent property declaring w x h.
Bytes WithIspe(const char* file, uint32_t w, uint32_t h) {
  Bytes b = ReadBytes(FixturePath(file));
  const char tag[] = "ispe";
  for (auto at = std::search(b.begin(), b.end(), tag, tag + 4); at != b.end();
       at = std::search(at + 4, b.end(), tag, tag + 4)) {
    const size_t i = size_t(at - b.begin());
    Put32Be(b, i + 8, w);
    Put32Be(b, i + 12, h);
  }
  return b;
}

// `count` bytes from `fraction` of the way into the coded data overwritten.
Bytes Overwritten(const char* file, const char* dataBox, double fraction, size_t count,
                  uint8_t value) {
  Bytes b = ReadBytes(FixturePath(file));
  const size_t start = dataBox[0] != 0 ? Find(b, dataBox) + 4 : 0;
  const size_t at = start + size_t(double(b.size() - start) * fraction);
  for (size_t i = at; i < std::min(b.size(), at + count); ++i) b[i] = value;
  return b;
}

// A bare JPEG XL codestream whose size header declares side x side and whose
// metadata are all defaults: what follows the header does not matter.
Bytes JxlDeclaring(uint32_t side) {
  // Bits, first bit lowest: not a multiple of 8 (0); a height in 18 bits
  // (selector 2, then side - 1); aspect ratio 1:1 (1, in 3 bits); default
  // metadata (1).
  uint64_t bits = 0;
  int n = 0;
  auto put = [&](uint64_t v, int count) {
    bits |= v << n;
    n += count;
  };
  put(0, 1);
  put(2, 2);
  put(side - 1, 18);
  put(1, 3);
  put(1, 1);
  Bytes b = {0xFF, 0x0A};
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(bits >> (8 * i)));
  b.resize(64, 0);
  return b;
}

struct Damage {
  const char* name;
  Bytes (*make)();
  int32_t error;
};

const Damage kDamage[] = {
    // Cut short: in the header boxes, and in the coded picture.
    {"avif_cut_in_header", [] { return Cut("avif/avif_8bit.avif", 0.2); }, err::kInvalidPicture},
    {"avif_cut_in_data", [] { return Cut("avif/avif_8bit.avif", 0.8); }, err::kInvalidPicture},
    {"avif_alpha_cut", [] { return Cut("avif/avif_alpha.avif", 0.9); }, err::kInvalidPicture},
    {"heic_cut_in_header", [] { return Cut("heic/heic_plain.heic", 0.2); }, err::kInvalidPicture},
    {"heic_cut_in_data", [] { return Cut("heic/heic_plain.heic", 0.8); }, err::kInvalidPicture},
    {"jxl_cut_in_header", [] { return Cut("jxl/jxl_lossy.jxl", 0.05); }, err::kInvalidPicture},
    {"jxl_lossless_cut", [] { return Cut("jxl/jxl_lossless.jxl", 0.7); }, err::kInvalidPicture},
    {"jxl_lossy_cut", [] { return Cut("jxl/jxl_lossy.jxl", 0.7); }, err::kInvalidPicture},
    // Overwritten: the item locations, and the coded data.
    {"avif_iloc_overwritten",
     [] { return Overwritten("avif/avif_8bit.avif", "iloc", 0.0, 40, 0xFF); },
     err::kInvalidPicture},
    {"heic_iloc_overwritten",
     [] { return Overwritten("heic/heic_plain.heic", "iloc", 0.0, 40, 0xFF); },
     err::kInvalidPicture},
    {"jxl_data_overwritten", [] { return Overwritten("jxl/jxl_lossy.jxl", "", 0.3, 64, 0xFF); },
     err::kInvalidPicture},
    // Declared sizes over the bounds: refused before any pixel is decoded.
    {"avif_20000_square", [] { return WithIspe("avif/avif_8bit.avif", 20000, 20000); },
     err::kOutOfMemory},
    {"avif_width_40000", [] { return WithIspe("avif/avif_8bit.avif", 40000, 10); },
     err::kOutOfMemory},
    {"heic_20000_square", [] { return WithIspe("heic/heic_plain.heic", 20000, 20000); },
     err::kOutOfMemory},
    // libheif bounds each side: one over the square root of the pixel bound.
    {"heic_side_over_16384", [] { return WithIspe("heic/heic_plain.heic", 16385, 10); },
     err::kOutOfMemory},
    // Found by the fuzzer: a grid whose own description asks for a canvas of
    // more than 2 GB, behind a small declared extent.
    {"heic_grid_canvas_giant",
     [] { return ReadBytes(FixturePath("heic/heic_grid_canvas_giant.heic")); }, err::kOutOfMemory},
    {"jxl_20000_square", [] { return JxlDeclaring(20000); }, err::kOutOfMemory},
};

class HeifJxlDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(HeifJxlDamage, FailsWithItsNumberAndLeavesNothing) {
  const Damage& c = GetParam();
  const Bytes bytes = c.make();
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  EXPECT_EQ(ErrorOf([&] { LoadPicture(PictureSource::Memory(bytes.data(), bytes.size())); }, ""),
            c.error);
  lienzo::testing::TempDir dir;
  const std::string file = dir.File("picture");
  lienzo::testing::WriteFileBytes(file, std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(ErrorOf([&] { LoadPicture(file); }, file), c.error);
  EXPECT_EQ(ErrorOf([&] { LoadPicture(file, {5, 4, true}); }, file), c.error);
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, HeifJxlDamage, ::testing::ValuesIn(kDamage),
                         [](const ::testing::TestParamInfo<Damage>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace lienzo::rt::picture
