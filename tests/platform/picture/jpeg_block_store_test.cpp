// The block store against the codec: a store filled with the codec's own
// coefficients (only those kept at the scale) and served to a decompression
// in place of its entropy decoder gives the codec's own rows at that scale,
// read whole or after rows skipped, for every layout a scan can have.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "platform/runtime/picture/jpeg_block_store.h"
#include "tests/platform/picture/libjpeg_decompression.h"
#include "tests/platform/picture/libjpeg_encoder.h"

namespace lienzo::rt::picture {
namespace {

using Bytes = std::vector<uint8_t>;

struct StoreCase {
  const char* name;
  int components;
  int h;  // the first component's sampling
  int v;
};

const StoreCase kCases[] = {
    {"Ycc420", 3, 2, 2}, {"Ycc422", 3, 2, 1}, {"Ycc440", 3, 1, 2}, {"Ycc444", 3, 1, 1},
    {"Ycc411", 3, 4, 1}, {"Grey", 1, 1, 1},   {"GreyH2", 1, 2, 2}, {"Cmyk", 4, 1, 1},
};

// Odd sizes, so that MCUs stand past the picture's edges.
constexpr int kWidth = 203;
constexpr int kHeight = 117;

Bytes Encode(const StoreCase& c) {
  std::vector<uint8_t> samples(static_cast<size_t>(kWidth) * kHeight * c.components);
  uint32_t seed = 7;
  for (size_t i = 0; i < samples.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const size_t p = i / static_cast<size_t>(c.components);
    const auto x = static_cast<int>(p % kWidth);
    const auto y = static_cast<int>(p / kWidth);
    samples[i] = static_cast<uint8_t>(
        (x * 3 + y * 5 + ((x / 9 + y / 7) % 2) * 90 + static_cast<int>(seed >> 27)) & 255);
  }
  LibjpegEncoding e;
  e.width = kWidth;
  e.height = kHeight;
  e.components = c.components;
  e.quality = 92;
  e.hSampling.assign(static_cast<size_t>(c.components), 1);
  e.vSampling.assign(static_cast<size_t>(c.components), 1);
  e.hSampling[0] = c.h;
  e.vSampling[0] = c.v;
  return EncodeWithLibjpeg(e, samples);
}

J_COLOR_SPACE OutputSpace(int components) {
  return components == 4 ? JCS_CMYK : JCS_EXT_BGRA;
}

// The codec's coefficients of every block, the kept ones into a store.
bool FillFromCodec(const Bytes& file, int32_t scaleNum, BlockStore& store) {
  LibjpegDecompression d(file);
  if (setjmp(d.errors.jump) != 0) return false;
  jpeg_read_header(&d.cinfo, TRUE);
  d.cinfo.scale_num = static_cast<unsigned int>(scaleNum);
  d.cinfo.scale_denom = 8;
  jpeg_calc_output_dimensions(&d.cinfo);
  store = BlockStore(BlockStore::FrameExtents(&d.cinfo));
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d.cinfo);
  for (int32_t ci = 0; ci < store.components(); ++ci) {
    const BlockStore::Extent e = store.extent(ci);
    const BlockStore::Kept kept = store.kept(ci);
    for (int32_t y = 0; y < e.high; ++y) {
      JBLOCKARRAY row =
          (*d.cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d.cinfo), arrays[ci],
                                             static_cast<JDIMENSION>(y), 1, FALSE);
      for (int32_t x = 0; x < e.wide; ++x) {
        JCOEF* to = store.Block(ci, x, y);
        for (int32_t k = 0; k < kept.count; ++k) to[k] = row[0][x][kept.positions[k]];
      }
    }
  }
  return true;
}

// The rows at the scale from the codec's own decoder, or from `store`; the
// first `skip` rows skipped (left as zeros).
bool Rows(const Bytes& file, int components, int32_t scaleNum, const BlockStore* store,
          JDIMENSION skip, Bytes& out) {
  LibjpegDecompression d(file);
  BlockSource source;
  if (setjmp(d.errors.jump) != 0) return false;
  jpeg_read_header(&d.cinfo, TRUE);
  d.cinfo.out_color_space = OutputSpace(components);
  d.cinfo.scale_num = static_cast<unsigned int>(scaleNum);
  d.cinfo.scale_denom = 8;
  jpeg_start_decompress(&d.cinfo);
  if (store != nullptr && !source.Install(&d.cinfo, *store)) return false;
  const size_t rowBytes = size_t{d.cinfo.output_width} * 4;
  out.assign(rowBytes * d.cinfo.output_height, 0);
  if (skip > 0) {
    if (jpeg_skip_scanlines(&d.cinfo, skip) != skip) return false;
  }
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW row[1] = {out.data() + rowBytes * d.cinfo.output_scanline};
    if (jpeg_read_scanlines(&d.cinfo, row, 1) != 1) return false;
  }
  return true;
}

class JpegBlockStore : public ::testing::TestWithParam<StoreCase> {};

TEST_P(JpegBlockStore, ServesTheCodecsRowsAtEveryScale) {
  const Bytes file = Encode(GetParam());
  for (const int32_t scale : {8, 4, 2, 1}) {
    SCOPED_TRACE(::testing::Message() << "scale " << scale << "/8");
    BlockStore store;
    ASSERT_TRUE(FillFromCodec(file, scale, store));
    EXPECT_EQ(BlockStore::BytesFor({store.extent(0)}),
              sizeof(JCOEF) * static_cast<size_t>(store.kept(0).count * store.extent(0).wide *
                                                  store.extent(0).high));
    const JDIMENSION height = (kHeight * static_cast<JDIMENSION>(scale) + 7) / 8;
    for (const JDIMENSION skip : {0u, height / 2 + 1}) {
      SCOPED_TRACE(::testing::Message() << skip << " rows skipped");
      Bytes codec;
      Bytes served;
      ASSERT_TRUE(Rows(file, GetParam().components, scale, nullptr, skip, codec));
      ASSERT_TRUE(Rows(file, GetParam().components, scale, &store, skip, served));
      EXPECT_EQ(served, codec);
    }
  }
}

// What each scale keeps: the rows and columns its inverse transform reads.
TEST(JpegBlockStoreKept, FollowsTheScale) {
  const struct {
    int32_t scale;
    std::vector<int> lines;
  } kScales[] = {
      {1, {0}}, {2, {0, 1, 3, 5, 7}}, {4, {0, 1, 2, 3, 5, 6, 7}}, {8, {0, 1, 2, 3, 4, 5, 6, 7}}};
  for (const auto& s : kScales) {
    std::vector<int> expected;
    for (const int r : s.lines) {
      for (const int c : s.lines) expected.push_back(r * 8 + c);
    }
    const BlockStore::Kept kept = BlockStore::KeptAt(s.scale);
    EXPECT_EQ(std::vector<int>(kept.positions, kept.positions + kept.count), expected)
        << "scale " << s.scale;
  }
}

// Whether a source takes `store` for a decompression of `file` at the scale.
bool Installs(const Bytes& file, const BlockStore& store, int32_t scaleNum, bool& installed) {
  LibjpegDecompression d(file);
  BlockSource source;
  if (setjmp(d.errors.jump) != 0) return false;
  jpeg_read_header(&d.cinfo, TRUE);
  d.cinfo.scale_num = static_cast<unsigned int>(scaleNum);
  d.cinfo.scale_denom = 8;
  jpeg_start_decompress(&d.cinfo);
  installed = source.Install(&d.cinfo, store);
  return true;
}

// A store of another scale or another frame is not served.
TEST(JpegBlockStoreSource, RefusesAStoreThatDoesNotFit) {
  const Bytes file = Encode(kCases[0]);
  BlockStore quarter;
  ASSERT_TRUE(FillFromCodec(file, 2, quarter));
  const BlockStore grey({{26, 16, 2}});
  const BlockStore wrongSize({{26, 16, 2}, {13, 8, 4}, {13, 9, 4}});
  struct {
    const char* name;
    const BlockStore* store;
    int32_t scale;
    bool installed;
  } const kStores[] = {{"the same", &quarter, 2, true},
                       {"another scale", &quarter, 1, false},
                       {"one component", &grey, 2, false},
                       {"other extents", &wrongSize, 2, false}};
  for (const auto& c : kStores) {
    bool installed = false;
    ASSERT_TRUE(Installs(file, *c.store, c.scale, installed)) << c.name;
    EXPECT_EQ(installed, c.installed) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, JpegBlockStore, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StoreCase>& p) { return p.param.name; });

}  // namespace
}  // namespace lienzo::rt::picture
