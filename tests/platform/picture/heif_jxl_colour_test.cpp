// AVIF, HEIC and JPEG XL in other colour spaces than sRGB: shown as lcms2
// converts their codec's own decode (within 2 levels), whether the space is
// given as an ICC profile or as CICP code points; sRGB and BT.709 ones left
// exactly as decoded; the same conversion on the rows averaged as they come;
// a broken profile ignored.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/picture/load_picture.h"
#include "platform/runtime/picture/raster.h"
#include "tests/platform/picture/colour_fixtures.h"
#include "tests/platform/picture/pam_reference.h"
#include "tests/support/shown_pixels.h"

namespace lienzo::rt::picture {
namespace {

using testing::BitmapPixels;
using testing::FixturePath;
using testing::ReadBytes;
using testing::ReadPam;
using testing::Rgba;
using Bytes = std::vector<uint8_t>;

Rgba Loaded(const ole::PicturePtr& pic) {
  Rgba got;
  EXPECT_TRUE(pic && BitmapPixels(pic->Handle(), &got));
  return got;
}

// Every file holds the same quadrants in Display P3: its codec's decode (the
// P3 samples, see fixtures/make_heif_jxl_fixtures.sh) converted by lcms2.
TEST(HeifJxlColour, DisplayP3ShowsAsLcms2ConvertsIt) {
  const char* const kFiles[] = {"avif/avif_p3_nclx.avif", "avif/avif_p3_icc.avif",
                                "heic/heic_p3.heic", "jxl/jxl_p3.jxl"};
  const std::vector<uint8_t> p3 =
      colour_fixtures::ProfileBytes(colour_fixtures::ProfileKind::kDisplayP3);
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    const Rgba ref = ReadPam(FixturePath(std::string(file) + ".pam"));
    const std::vector<uint8_t> want = colour_fixtures::LcmsConvert(
        p3, TYPE_RGBA_8, ref.pixels.data(), size_t(ref.width) * size_t(ref.height));
    const Rgba got = Loaded(LoadPicture(FixturePath(file)));
    ASSERT_EQ(got.width, ref.width);
    ASSERT_EQ(got.height, ref.height);
    int worst = 0, moved = 0;
    for (int32_t i = 0; i < ref.width * ref.height; ++i) {
      for (int ch = 0; ch < 3; ++ch) {
        // lcms2 gives blue, green, red; the bitmap's pixels read red first.
        const int w = want[size_t(i) * 3 + 2 - ch];
        const int g = got.pixels[size_t(i) * 4 + ch];
        worst = std::max(worst, std::abs(w - g));
        moved = std::max(moved, std::abs(g - int{ref.pixels[size_t(i) * 4 + ch]}));
      }
    }
    EXPECT_LE(worst, 2);
    EXPECT_GT(moved, 10) << "the P3 samples were not converted at all";
  }
}

// The rows averaged as they are handed over are converted first: the shown
// picture is the whole converted picture averaged.
TEST(HeifJxlColour, ShownRowsAreConvertedBeforeTheyAreAveraged) {
  const char* const kFiles[] = {"avif/avif_p3_nclx.avif", "heic/heic_p3.heic", "jxl/jxl_p3.jxl"};
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    const ole::PicturePtr whole = LoadPicture(FixturePath(file));
    const ole::PicturePtr shown = LoadPicture(FixturePath(file), {7, 5, true});
    EXPECT_EQ(lienzo::testing::Shown(shown->Handle(), 7, 5),
              lienzo::testing::Shown(whole->Handle(), 7, 5));
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
}

// The colour box's code points rewritten in the 8-bit AVIF (sRGB's: 1, 13).
Bytes WithCicp(uint16_t primaries, uint16_t transfer) {
  Bytes b = ReadBytes(FixturePath("avif/avif_8bit.avif"));
  const char tag[] = "nclx";
  const auto at = std::search(b.begin(), b.end(), tag, tag + 4);
  EXPECT_NE(at, b.end());
  const size_t i = size_t(at - b.begin()) + 4;
  b[i] = uint8_t(primaries >> 8);
  b[i + 1] = uint8_t(primaries);
  b[i + 2] = uint8_t(transfer >> 8);
  b[i + 3] = uint8_t(transfer);
  return b;
}

// sRGB, BT.709 and unspecified code points leave the pixels exactly as
// decoded; P3 and BT.2020 move them, with sRGB's transfer and with PQ's and
// HLG's (whose pictures come from the codec as it maps them).
TEST(HeifJxlColour, SrgbAndBt709CodePointsLeaveThePixelsAlone) {
  const Bytes plain = WithCicp(1, 13);
  const Rgba base = Loaded(LoadPicture(PictureSource::Memory(plain.data(), plain.size())));
  const struct {
    uint16_t primaries, transfer;
    bool same;
  } kCases[] = {{1, 1, true},    {2, 2, true},   {1, 6, true},   {2, 13, true},
                {12, 13, false}, {9, 13, false}, {9, 16, false}, {9, 18, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.primaries << "/" << c.transfer);
    const Bytes b = WithCicp(c.primaries, c.transfer);
    const Rgba got = Loaded(LoadPicture(PictureSource::Memory(b.data(), b.size())));
    EXPECT_EQ(got.pixels == base.pixels, c.same);
  }
}

// A profile that lcms2 cannot read is ignored: the picture shows as decoded.
TEST(HeifJxlColour, ABrokenProfileIsIgnored) {
  Bytes b = ReadBytes(FixturePath("avif/avif_p3_icc.avif"));
  const char tag[] = "prof";
  const auto at = std::search(b.begin(), b.end(), tag, tag + 4);
  ASSERT_NE(at, b.end());
  // The profile's own header: its size, type and signature ('acsp' at 36).
  for (size_t i = size_t(at - b.begin()) + 4; i < size_t(at - b.begin()) + 4 + 44; ++i) b[i] = 0x5A;
  const Rgba ref = ReadPam(FixturePath("avif/avif_p3_icc.avif.pam"));
  const Rgba got = Loaded(LoadPicture(PictureSource::Memory(b.data(), b.size())));
  ASSERT_EQ(got.pixels.size(), ref.pixels.size());
  int worst = 0;
  for (size_t i = 0; i < ref.pixels.size(); ++i)
    worst = std::max(worst, std::abs(int{got.pixels[i]} - int{ref.pixels[i]}));
  EXPECT_LE(worst, 1);
}

// Found by the fuzzer: a JPEG XL whose profile names no colour space as its
// connection space. The profile is refused as unusable, safely.
TEST(HeifJxlColour, AProfileWithAnUnknownConnectionSpaceIsRefused) {
  const Bytes b = ReadBytes(FixturePath("jxl/jxl_icc_bad_pcs.jxl"));
  try {
    LoadPicture(PictureSource::Memory(b.data(), b.size()));
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.number(), err::kInvalidPicture);
  }
}

}  // namespace
}  // namespace lienzo::rt::picture
