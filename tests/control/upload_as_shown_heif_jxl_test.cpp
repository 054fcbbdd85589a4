// uploadAsShown of AVIF, HEIC and JPEG XL pictures: PNG of exactly the
// pixels shown (the container's or codestream's turn, then the user's),
// alpha kept; with nothing turned, upload's request, the file as it is;
// upload itself always the file as it is.
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/picture/avif_decoder.h"
#include "platform/runtime/picture/heic_decoder.h"
#include "platform/runtime/picture/jxl_decoder.h"
#include "platform/runtime/picture/raster.h"
#include "tests/control/upload_as_shown_fixture.h"
#include "tests/support/picture_codecs.h"

namespace lienzo::testing {
namespace {

std::string Fixture(const std::string& name) {
  return std::string(LIENZO_PICTURE_FIXTURES) + "/" + name;
}

using Decode = rt::picture::DecodeResult (*)(rt::picture::ByteSpan, rt::picture::RasterSink&);

// The picture as the loader's decoder gives it (upright, straight alpha).
Image Decoded(const std::string& bytes, Decode decode) {
  rt::picture::BufferRaster raster;
  const rt::picture::DecodeResult result = decode(
      rt::picture::ByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), raster);
  EXPECT_EQ(result.status, rt::picture::DecodeStatus::kOk);
  const rt::picture::Raster& r = raster.raster();
  Image img;
  img.width = r.width;
  img.height = r.height;
  img.channels = result.transparent ? 4 : 3;
  for (int32_t y = 0; y < r.height; ++y) {
    for (int32_t x = 0; x < r.width; ++x) {
      const uint8_t* p = r.Row(y) + 4 * x;
      img.px.insert(img.px.end(), {p[2], p[1], p[0]});
      if (result.transparent) img.px.push_back(p[3]);
    }
  }
  return img;
}

struct NewFormatCase {
  const char* name;
  const char* fixture;
  Decode decode;
  const char* rotateText;
  Op op;
};

void PrintTo(const NewFormatCase& c, std::ostream* os) {
  *os << c.name;
}

class NewFormats : public UploadAsShownTest, public ::testing::WithParamInterface<NewFormatCase> {};

TEST_P(NewFormats, ArriveAsPngOfTheTurnedPixelsAndUploadSendsTheFile) {
  const NewFormatCase& c = GetParam();
  const std::string bytes = ReadFileBytes(Fixture(c.fixture));
  const std::string name = std::string(c.fixture).substr(std::string(c.fixture).find('/') + 1);
  const std::string path = dir_.File(name);
  WriteFileBytes(path, bytes);

  // Nothing turned by the user: both methods send the file itself.
  Show(path);
  const Part plain = ParseSinglePart(Sent("uploadAsShown"));
  EXPECT_EQ(plain.content, bytes);
  EXPECT_EQ(plain.fileName, path);
  Show(path);
  EXPECT_EQ(ParseSinglePart(Sent("upload")).content, bytes);

  Show(path);
  Apply({Rotate(c.rotateText)});
  const Part part = ParseSinglePart(Sent("uploadAsShown"));
  EXPECT_EQ(part.contentType, "image/png");
  EXPECT_EQ(part.fileName, dir_.File(name.substr(0, name.find('.')) + ".png"));
  const Difference d = Compare(DecodePng(part.content), TurnImage(Decoded(bytes, c.decode), c.op));
  EXPECT_EQ(d.max, 0) << "lossless";

  // upload sends the file as it is, turned or not (shown again: the reply
  // of the call before is what the control shows now).
  Show(path);
  Apply({Rotate(c.rotateText)});
  EXPECT_EQ(ParseSinglePart(Sent("upload")).content, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    AvifHeicJxl, NewFormats,
    ::testing::Values(NewFormatCase{"AvifRotatedByItsContainer", "avif/avif_irot1.avif",
                                    rt::picture::DecodeAvif, "90", Rot90},
                      NewFormatCase{"AvifWithAlpha", "avif/avif_alpha.avif",
                                    rt::picture::DecodeAvif, "horizontal", HFlip},
                      NewFormatCase{"HeicWithAlpha", "heic/heic_alpha.heic",
                                    rt::picture::DecodeHeic, "270", Rot270},
                      NewFormatCase{"JxlTurnedByItsCodestream", "jxl/jxl_orient6.jxl",
                                    rt::picture::DecodeJxl, "180", Rot180},
                      NewFormatCase{"JxlLosslessWithAlpha", "jxl/jxl_lossless_alpha.jxl",
                                    rt::picture::DecodeJxl, "vertical", VFlip}),
    [](const ::testing::TestParamInfo<NewFormatCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace lienzo::testing
