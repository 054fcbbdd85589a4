// The loader's table of formats, and how each raster decoder tells a picture
// cut short from one whose data its codec refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime/picture/bmp_decoder.h"
#include "platform/runtime/picture/gif_decoder.h"
#include "platform/runtime/picture/jpeg_decoder.h"
#include "platform/runtime/picture/picture_file.h"
#include "platform/runtime/picture/picture_formats.h"
#include "platform/runtime/picture/png_decoder.h"
#include "platform/runtime/picture/raster.h"
#include "platform/runtime/picture/webp_decoder.h"
#include "tests/platform/picture/pam_reference.h"

namespace lienzo::rt::picture {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::FixturePath;
using testing::ReadBytes;

struct ClaimCase {
  const char* file;
  const char* format;
};

const ClaimCase kClaims[] = {
    {"jpeg_baseline.jpg", "JPEG"}, {"jpeg_progressive.jpg", "JPEG"},
    {"png_rgba.png", "PNG"},       {"png_interlaced.png", "PNG"},
    {"gif_plain.gif", "GIF"},      {"gif_animated.gif", "GIF"},
    {"webp_lossy.webp", "WebP"},   {"webp_lossless_alpha.webp", "WebP"},
    {"bmp3_24.bmp", "BMP"},        {"bmp_v5_alpha.bmp", "BMP"},
    {"emf_rect.emf", "EMF"},       {"wmf_placeable.wmf", "WMF"},
    {"wmf_plain.wmf", "WMF"},      {"ico_multi.ico", "ICO"},
    {"ico_png.ico", "ICO"},        {"cur_8.cur", "ICO"},
};

class FormatClaim : public ::testing::TestWithParam<ClaimCase> {};

// The head check lets through every file the whole-file sniff takes: a
// picture is never refused from its first bytes alone.
TEST_P(FormatClaim, WholeFileAndHeadAgree) {
  const Bytes bytes = ReadBytes(FixturePath(GetParam().file));
  ASSERT_FALSE(bytes.empty());
  const PictureFormat* format = SniffFormat(bytes);
  ASSERT_NE(format, nullptr);
  EXPECT_STREQ(format->name, GetParam().format);
  const ByteSpan head(bytes.data(), std::min(bytes.size(), kPictureHeadBytes));
  EXPECT_TRUE(format->sniffHead(head, bytes.size()));
}

std::string CaseName(const char* file) {
  std::string name = file;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FormatClaim, ::testing::ValuesIn(kClaims),
                         [](const auto& param) { return CaseName(param.param.file); });

TEST(FormatTable, NamesAreUniqueAndBytesOfNoFormatAreClaimedByNone) {
  const auto formats = PictureFormats();
  for (size_t i = 0; i < formats.size(); ++i)
    for (size_t j = i + 1; j < formats.size(); ++j) EXPECT_STRNE(formats[i].name, formats[j].name);
  const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n',
                      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0};
  EXPECT_EQ(SniffFormat(text), nullptr);
  for (const PictureFormat& format : formats)
    EXPECT_FALSE(format.sniffHead(text, text.size())) << format.name;
}

using Decoder = DecodeResult (*)(ByteSpan, RasterSink&);
using Corruption = void (*)(Bytes&);

// Offset of the first occurrence of `pattern`, failing the test without one.
size_t Find(const Bytes& b, std::initializer_list<uint8_t> pattern) {
  const auto at = std::search(b.begin(), b.end(), pattern.begin(), pattern.end());
  EXPECT_NE(at, b.end());
  return at == b.end() ? 0 : static_cast<size_t>(at - b.begin());
}

// A sample precision of 7 bits in the frame header (baseline or
// progressive): libjpeg refuses it.
void BadJpegPrecision(Bytes& b) {
  for (size_t i = 0; i + 5 < b.size(); ++i) {
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
      b[i + 4] = 7;
      return;
    }
  }
  ADD_FAILURE() << "no frame header";
}
// The header chunk's checksum no longer matches.
void BadPngHeaderCrc(Bytes& b) {
  b[29] ^= 0xFF;
}
// The trailer where the first image should begin (after the colour table).
void GifTrailerFirst(Bytes& b) {
  const size_t table = (b[10] & 0x80) != 0 ? 3u << ((b[10] & 7) + 1) : 0;
  b.resize(13 + table);
  b.push_back(0x3B);
}
// The key frame's start code is broken.
void BadVp8StartCode(Bytes& b) {
  b[Find(b, {0x9D, 0x01, 0x2A})] = 0;
}
// The pixel offset points into the file header.
void BmpOffsetInHeader(Bytes& b) {
  const uint32_t inHeader = 10;
  std::memcpy(&b[10], &inHeader, 4);
}

struct DecodeCase {
  const char* file;
  Decoder decode;
  Corruption corrupt;
};

const DecodeCase kDecodes[] = {
    {"jpeg_baseline.jpg", DecodeJpeg, BadJpegPrecision},
    {"jpeg_progressive.jpg", DecodeJpeg, BadJpegPrecision},
    {"png_rgb.png", DecodePng, BadPngHeaderCrc},
    {"png_interlaced.png", DecodePng, BadPngHeaderCrc},
    {"gif_plain.gif", DecodeGif, GifTrailerFirst},
    {"gif_interlaced.gif", DecodeGif, GifTrailerFirst},
    {"webp_lossy.webp", DecodeWebp, BadVp8StartCode},
    {"bmp3_24.bmp", DecodeBmp, BmpOffsetInHeader},
    {"bmp3_rle8.bmp", DecodeBmp, BmpOffsetInHeader},
};

class DecoderStatus : public ::testing::TestWithParam<DecodeCase> {
 protected:
  DecodeStatus Run(const Bytes& bytes) {
    BufferRaster sink;
    return GetParam().decode(bytes, sink).status;
  }
  Bytes Whole() { return ReadBytes(FixturePath(GetParam().file)); }
};

TEST_P(DecoderStatus, WholeFileIsOk) {
  EXPECT_EQ(Run(Whole()), DecodeStatus::kOk);
}

TEST_P(DecoderStatus, FileCutShortIsIncomplete) {
  // The last eighth goes: past every header, inside the pixel data.
  Bytes bytes = Whole();
  bytes.resize(bytes.size() - bytes.size() / 8);
  EXPECT_EQ(Run(bytes), DecodeStatus::kIncomplete);
}

TEST_P(DecoderStatus, RefusedDataIsInvalid) {
  Bytes bytes = Whole();
  GetParam().corrupt(bytes);
  EXPECT_EQ(Run(bytes), DecodeStatus::kInvalid);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecoderStatus, ::testing::ValuesIn(kDecodes),
                         [](const auto& param) { return CaseName(param.param.file); });

}  // namespace
}  // namespace lienzo::rt::picture
