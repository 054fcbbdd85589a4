// The scan index found on several cores against the codec: for files of
// every layout and restart setting, the index of each worker count is the
// one a single worker finds, and the coefficients decoded from it, a row at a
// time after rows skipped, are the codec's own, bit for bit, and so are those
// the workers keep for each decode scale as they index. How far past a
// segment's start the decoders fell into step is printed for each layout.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/runtime/picture/jpeg_scan_decoder.h"
#include "platform/runtime/picture/jpeg_scan_index.h"
#include "tests/platform/picture/libjpeg_decompression.h"
#include "tests/platform/picture/libjpeg_encoder.h"

namespace lienzo::rt::picture {
namespace {

using Bytes = std::vector<uint8_t>;

struct IndexCase {
  const char* name;
  int components;  // 1 grey, 3 YCbCr, 4 CMYK
  int h;           // the first component's sampling
  int v;
  unsigned int restartMcus;
  int restartRows;
};

const IndexCase kCases[] = {
    {"Ycc420", 3, 2, 2, 0, 0},
    {"Ycc422", 3, 2, 1, 0, 0},
    {"Ycc444", 3, 1, 1, 0, 0},
    {"Ycc411", 3, 4, 1, 0, 0},
    {"Grey", 1, 1, 1, 0, 0},
    {"Cmyk", 4, 1, 1, 0, 0},
    {"Ycc420Restart7", 3, 2, 2, 7, 0},
    {"Ycc420RestartRow", 3, 2, 2, 0, 1},
    {"GreyRestartEachMcu", 1, 1, 1, 1, 0},
};

// A photograph-like picture: smooth gradients, edges and a little noise, so
// the code words are of every length, at two qualities.
Bytes Encode(const IndexCase& c, int width, int height, int quality) {
  std::vector<uint8_t> samples(static_cast<size_t>(width) * height * c.components);
  uint32_t seed = 99;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < c.components; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const int edge = ((x / 37 + y / 23) % 3) * 60;
        const int v = (x * (k + 1) + y * (3 - k)) / 5 + edge + static_cast<int>((seed >> 28) & 7);
        samples[(static_cast<size_t>(y) * width + x) * c.components + k] =
            static_cast<uint8_t>(std::clamp(v % 256, 0, 255));
      }
    }
  }
  LibjpegEncoding e;
  e.width = width;
  e.height = height;
  e.components = c.components;
  e.quality = quality;
  e.restartMcus = c.restartMcus;
  e.restartRows = c.restartRows;
  e.hSampling.assign(static_cast<size_t>(c.components), 1);
  e.vSampling.assign(static_cast<size_t>(c.components), 1);
  e.hSampling[0] = c.h;
  e.vSampling[0] = c.v;
  return EncodeWithLibjpeg(e, samples);
}

// The decompression started at `scale` eighths.
bool Start(LibjpegDecompression& d, unsigned int scale = 8) {
  if (setjmp(d.errors.jump) != 0) return false;
  jpeg_read_header(&d.cinfo, TRUE);
  d.cinfo.out_color_space = d.cinfo.num_components == 4 ? JCS_CMYK : JCS_EXT_BGRA;
  d.cinfo.scale_num = scale;
  d.cinfo.scale_denom = 8;
  jpeg_start_decompress(&d.cinfo);
  return true;
}

// The codec's coefficients of every block, component after component, row
// after row of blocks.
bool CodecCoefficients(const Bytes& file, std::vector<JCOEF>& out) {
  LibjpegDecompression d(file);
  if (setjmp(d.errors.jump) != 0) return false;
  jpeg_read_header(&d.cinfo, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d.cinfo);
  for (int ci = 0; ci < d.cinfo.num_components; ++ci) {
    const jpeg_component_info& c = d.cinfo.comp_info[ci];
    for (JDIMENSION y = 0; y < c.height_in_blocks; ++y) {
      JBLOCKARRAY row = (*d.cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d.cinfo),
                                                           arrays[ci], y, 1, FALSE);
      for (JDIMENSION x = 0; x < c.width_in_blocks; ++x)
        out.insert(out.end(), row[0][x], row[0][x] + DCTSIZE2);
    }
  }
  return true;
}

// The blocks of MCU (mx, my) of the scan put into `out`, where the codec's
// arrays hold them (each component's from first[component]); dummy blocks
// past the picture's edge are left out.
void PutMcu(const jpeg_decompress_struct& cinfo, JDIMENSION my, JDIMENSION mx, const JBLOCK* blocks,
            const std::vector<size_t>& first, std::vector<JCOEF>& out) {
  int b = 0;
  for (int ci = 0; ci < cinfo.comps_in_scan; ++ci) {
    const jpeg_component_info& c = *cinfo.cur_comp_info[ci];
    for (int by = 0; by < c.MCU_height; ++by) {
      for (int bx = 0; bx < c.MCU_width; ++bx, ++b) {
        const size_t y = size_t{my} * c.MCU_height + by;
        const size_t x = size_t{mx} * c.MCU_width + bx;
        if (y >= c.height_in_blocks || x >= c.width_in_blocks) continue;
        std::memcpy(&out[first[static_cast<size_t>(c.component_index)] +
                         (y * c.width_in_blocks + x) * DCTSIZE2],
                    blocks[b], sizeof(JBLOCK));
      }
    }
  }
}

// Ours from `index`: the MCU rows of the given parity decoded, the others
// skipped (each decoded row then starts where the index says), the blocks
// put into `out` where the codec's arrays hold them. Blocks of rows not
// decoded, and dummy blocks past the picture's edge, are left as they were.
bool IndexedCoefficients(const Bytes& file, const ScanIndex& index, uint32_t parity,
                         std::vector<JCOEF>& out) {
  LibjpegDecompression d(file);
  JpegScanDecoder decoder;
  std::vector<size_t> first;
  if (!Start(d) || !decoder.Take(&d.cinfo)) return false;
  decoder.UseIndex(&index, file);
  if (setjmp(d.errors.jump) != 0) return false;
  size_t at = 0;
  for (int ci = 0; ci < d.cinfo.num_components; ++ci) {
    first.push_back(at);
    const jpeg_component_info& c = d.cinfo.comp_info[ci];
    at += size_t{c.height_in_blocks} * c.width_in_blocks * DCTSIZE2;
  }
  if (out.size() != at) return false;
  const auto* entropy = reinterpret_cast<const CodecEntropyDecoder*>(d.cinfo.entropy);
  JBLOCK blocks[D_MAX_BLOCKS_IN_MCU];
  JBLOCKROW rows[D_MAX_BLOCKS_IN_MCU];
  for (int b = 0; b < D_MAX_BLOCKS_IN_MCU; ++b) rows[b] = &blocks[b];
  for (JDIMENSION my = 0; my < d.cinfo.MCU_rows_in_scan; ++my) {
    const bool decode = my % 2 == parity;
    for (JDIMENSION mx = 0; mx < d.cinfo.MCUs_per_row; ++mx) {
      std::memset(blocks, 0, sizeof blocks);
      if (!(*entropy->decode_mcu)(&d.cinfo, decode ? rows : nullptr)) return false;
      if (!decode) continue;
      PutMcu(d.cinfo, my, mx, blocks, first, out);
    }
  }
  return true;
}

// The file's bytes as a ScanBytes brings them: released ones overwritten with
// garbage (so reading them again unensured shows), ensured ones the file's.
class PoisonedBytes final : public ScanBytes {
 public:
  explicit PoisonedBytes(const Bytes& file) : file_(file), held_(file.size(), 0x5A) {}
  bool Ensure(size_t begin, size_t end) override {
    std::copy(file_.begin() + static_cast<ptrdiff_t>(begin),
              file_.begin() + static_cast<ptrdiff_t>(std::min(end, file_.size())),
              held_.begin() + static_cast<ptrdiff_t>(begin));
    return true;
  }
  void Release(size_t begin, size_t end) override {
    std::fill(held_.begin() + static_cast<ptrdiff_t>(begin),
              held_.begin() + static_cast<ptrdiff_t>(std::min(end, held_.size())), 0xC3);
    ++releases;
  }
  Bytes& held() { return held_; }
  int releases = 0;

 private:
  const Bytes& file_;
  Bytes held_;
};

// `scale` 0: nothing kept. `segmentBytes` above 0: the file read a wave of
// segments of about that size at a time through PoisonedBytes.
bool Index(const Bytes& file, int32_t workers, ScanIndex& index, unsigned int scale = 0,
           size_t segmentBytes = 0) {
  LibjpegDecompression d(file);
  JpegScanDecoder decoder;
  if (!Start(d, scale == 0 ? 8 : scale) || !decoder.Take(&d.cinfo)) return false;
  const auto start = static_cast<size_t>(d.cinfo.src->next_input_byte - file.data());
  ScanPlan plan;
  plan.workers = workers;
  plan.keepBytes = scale == 0 ? 0 : size_t{1} << 30;
  plan.segmentBytes = segmentBytes;
  if (segmentBytes == 0) return IndexScan(decoder, &d.cinfo, file, start, plan, index);
  PoisonedBytes bytes(file);
  bytes.Ensure(0, start);
  plan.bytes = &bytes;
  const bool ok = IndexScan(decoder, &d.cinfo, bytes.held(), start, plan, index);
  // Waves of small segments hand bytes back as they go.
  EXPECT_GT(bytes.releases, 0);
  return ok;
}

// What `index` kept at the scale, put where the codec's arrays hold the
// blocks, against the codec's coefficients with those the scale does not
// read set to zero.
void ExpectKeptAsTheCodec(const Bytes& file, const ScanIndex& index, unsigned int scale,
                          const std::vector<JCOEF>& codec) {
  LibjpegDecompression d(file);
  ASSERT_TRUE(Start(d, scale));
  ASSERT_FALSE(index.stored.empty());
  ASSERT_TRUE(index.stored.Serves(&d.cinfo));
  std::vector<JCOEF> expected = codec;
  std::vector<JCOEF> ours(codec.size(), 0);
  std::vector<size_t> first;
  size_t at = 0;
  for (int ci = 0; ci < d.cinfo.num_components; ++ci) {
    first.push_back(at);
    const jpeg_component_info& c = d.cinfo.comp_info[ci];
    const BlockStore::Kept kept = BlockStore::KeptAt(BlockStore::ScaleOf(c));
    const size_t blocks = size_t{c.height_in_blocks} * c.width_in_blocks;
    for (size_t b = 0; b < blocks; ++b) {
      JCOEF* block = &expected[at + b * DCTSIZE2];
      JCOEF keptOnly[DCTSIZE2] = {};
      for (int32_t k = 0; k < kept.count; ++k)
        keptOnly[kept.positions[k]] = block[kept.positions[k]];
      std::memcpy(block, keptOnly, sizeof keptOnly);
    }
    at += blocks * DCTSIZE2;
  }
  ASSERT_EQ(at, codec.size());
  JBLOCK blocks[D_MAX_BLOCKS_IN_MCU];
  JBLOCKROW rows[D_MAX_BLOCKS_IN_MCU];
  for (int b = 0; b < D_MAX_BLOCKS_IN_MCU; ++b) rows[b] = &blocks[b];
  for (JDIMENSION my = 0; my < d.cinfo.MCU_rows_in_scan; ++my) {
    for (JDIMENSION mx = 0; mx < d.cinfo.MCUs_per_row; ++mx) {
      std::memset(blocks, 0, sizeof blocks);
      index.stored.Fill(my * d.cinfo.MCUs_per_row + mx, rows);
      PutMcu(d.cinfo, my, mx, blocks, first, ours);
    }
  }
  EXPECT_EQ(ours, expected);
}

class JpegScanIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(JpegScanIndex, EveryWorkerCountGivesTheCodecsCoefficients) {
  std::vector<int64_t> distances;
  int unsynchronised = 0;
  for (const int quality : {75, 95}) {
    for (const auto& [w, h] : {std::pair{1200, 800}, std::pair{333, 41}}) {
      SCOPED_TRACE(::testing::Message() << w << "x" << h << " quality " << quality);
      const Bytes file = Encode(GetParam(), w, h, quality);
      std::vector<JCOEF> codec;
      ASSERT_TRUE(CodecCoefficients(file, codec));
      ScanIndex one;
      ASSERT_TRUE(Index(file, 1, one));
      for (const int32_t workers : {2, 3, 8, 15}) {
        SCOPED_TRACE(::testing::Message() << workers << " workers");
        ScanIndex many;
        ASSERT_TRUE(Index(file, workers, many));
        ASSERT_EQ(many.rows.size(), one.rows.size());
        for (size_t r = 0; r < one.rows.size(); ++r) {
          EXPECT_EQ(many.rows[r].bit, one.rows[r].bit) << "row " << r;
          EXPECT_EQ(0, std::memcmp(many.rows[r].dc, one.rows[r].dc, sizeof one.rows[r].dc))
              << "row " << r;
        }
        for (const int64_t bits : many.syncBits) {
          if (w < 1000) continue;
          if (bits < 0) {
            ++unsynchronised;
          } else {
            distances.push_back(bits);
          }
        }
        // The even rows by one decompression, the odd ones by another: each
        // row decoded right after rows skipped.
        std::vector<JCOEF> ours(codec.size(), 0);
        ASSERT_TRUE(IndexedCoefficients(file, many, 0, ours));
        ASSERT_TRUE(IndexedCoefficients(file, many, 1, ours));
        EXPECT_EQ(ours, codec);
        // The coefficients the workers kept as they went, at each scale:
        // those the scale reads, the codec's, with the same index.
        for (const unsigned int scale : {8u, 4u, 2u, 1u}) {
          SCOPED_TRACE(::testing::Message() << "kept at " << scale << "/8");
          ScanIndex kept;
          ASSERT_TRUE(Index(file, workers, kept, scale));
          ASSERT_EQ(kept.rows.size(), many.rows.size());
          for (size_t r = 0; r < kept.rows.size(); ++r)
            EXPECT_EQ(kept.rows[r].bit, many.rows[r].bit);
          ExpectKeptAsTheCodec(file, kept, scale, codec);
        }
        // Read a wave of small segments at a time, what it is past handed
        // back (and overwritten): the same index, the same coefficients.
        ScanIndex waves;
        ASSERT_TRUE(Index(file, workers, waves, 1, 300));
        ASSERT_EQ(waves.rows.size(), many.rows.size());
        for (size_t r = 0; r < waves.rows.size(); ++r) {
          EXPECT_EQ(waves.rows[r].bit, many.rows[r].bit) << "row " << r;
          EXPECT_EQ(0, std::memcmp(waves.rows[r].dc, many.rows[r].dc, sizeof many.rows[r].dc));
        }
        ExpectKeptAsTheCodec(file, waves, 1, codec);
      }
    }
  }
  std::sort(distances.begin(), distances.end());
  if (!distances.empty()) {
    std::cout << GetParam().name << ": in step after " << distances[distances.size() / 2]
              << " bits (median), " << distances[distances.size() * 9 / 10] << " (90%), "
              << distances.back() << " (most) past a segment's start, over " << distances.size()
              << " segments of 1200x800 files; " << unsynchronised << " segments decoded again\n";
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, JpegScanIndex, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IndexCase>& p) { return p.param.name; });

}  // namespace
}  // namespace lienzo::rt::picture
