// Our reduced inverse transforms (2x2 and 4x4 pixels a block, for JPEGs shown
// at 1/4 and 1/2) against the codec's: whole files of every layout decoded
// with and without them give the same pixels, and blocks of any coefficients
// (DC only, coefficients the transform never reads, the largest magnitudes a
// scan codes and dequantised products past 16 bits) give the codec's C
// transforms' pixels, bit for bit.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/gdi/gdi_access.h"
#include "platform/runtime/picture/jpeg_reduced_idct.h"
#include "platform/runtime/picture/jpeg_testing.h"
#include "platform/runtime/picture/load_picture.h"
#include "tests/platform/picture/libjpeg_decompression.h"
#include "tests/platform/picture/libjpeg_encoder.h"
#include "tests/platform/picture/load_outcome.h"

// The codec's own C transforms, which its library exports.
extern "C" {
void jpeg_idct_2x2(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
                   JSAMPARRAY output_buf, JDIMENSION output_col);
void jpeg_idct_4x4(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
                   JSAMPARRAY output_buf, JDIMENSION output_col);
}

namespace lienzo::rt::picture {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Next(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 8;
}

// A photograph's mix of blocks: flat areas (DC only), gentle gradients (a
// few low coefficients), edges and noise (many).
std::vector<uint8_t> Samples(int width, int height, int components) {
  std::vector<uint8_t> samples(static_cast<size_t>(width) * height * components);
  uint32_t seed = 77;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int region = (x / 24 + 3 * (y / 16)) % 4;
      for (int c = 0; c < components; ++c) {
        int v = 40 + 50 * c;
        if (region == 1) v += x / 3 + y / 5;
        if (region == 2) v = (x + 2 * y) % 17 < 8 ? 20 : 230;
        if (region == 3) v = static_cast<int>(Next(seed) & 255);
        samples[(static_cast<size_t>(y) * width + x) * components + c] = static_cast<uint8_t>(v);
      }
    }
  }
  return samples;
}

struct FileCase {
  const char* name;
  int components;
  J_COLOR_SPACE stored;
  int h;  // the first component's sampling; the others 1 x 1
  int v;
  int quality;
  int restartRows;
  bool progressive;
};

std::ostream& operator<<(std::ostream& os, const FileCase& c) {
  return os << c.name;
}

const FileCase kFiles[] = {
    {"Ycc444Q90", 3, JCS_UNKNOWN, 1, 1, 90, 0, false},
    {"Ycc422Q75", 3, JCS_UNKNOWN, 2, 1, 75, 0, false},
    {"Ycc420Q90", 3, JCS_UNKNOWN, 2, 2, 90, 0, false},
    {"Ycc420Q100", 3, JCS_UNKNOWN, 2, 2, 100, 0, false},
    {"Ycc420Q30Restarts", 3, JCS_UNKNOWN, 2, 2, 30, 1, false},
    {"Ycc422Q100Restarts", 3, JCS_UNKNOWN, 2, 1, 100, 2, false},
    {"GreyQ95", 1, JCS_UNKNOWN, 1, 1, 95, 0, false},
    {"GreyQ100Restarts", 1, JCS_UNKNOWN, 1, 1, 100, 1, false},
    {"Cmyk444Q85", 4, JCS_UNKNOWN, 1, 1, 85, 0, false},
    {"Ycck420Q100", 4, JCS_YCCK, 2, 2, 100, 0, false},
    {"Ycc420Q90Progressive", 3, JCS_UNKNOWN, 2, 2, 90, 0, true},
};

Bytes Encode(const FileCase& c, int width, int height) {
  LibjpegEncoding e;
  e.width = width;
  e.height = height;
  e.components = c.components;
  e.stored = c.stored;
  e.quality = c.quality;
  e.restartRows = c.restartRows;
  e.progressive = c.progressive;
  e.hSampling.assign(static_cast<size_t>(c.components), 1);
  e.vSampling.assign(static_cast<size_t>(c.components), 1);
  e.hSampling.front() = c.h;
  e.vSampling.front() = c.v;
  return EncodeWithLibjpeg(e, Samples(width, height, c.components));
}

using Outcome = LoadOutcome;

// The picture decoded at the scale that gives `width` x `height`: shown at
// 2/5 of that, the loader's choice of scale keeps 2.5 decoded pixels a shown
// one.
Outcome Load(const Bytes& file, int width, int height) {
  return OutcomeOf([&] {
    return LoadPicture(PictureSource::Memory(file.data(), file.size()),
                       {width * 2 / 5, height * 2 / 5});
  });
}

// Sets whether the loader uses our transforms while it lives.
class ScopedReducedIdct {
 public:
  explicit ScopedReducedIdct(bool use) : previous_(testing::UseReducedIdct(use)) {}
  ~ScopedReducedIdct() { testing::UseReducedIdct(previous_); }
  ScopedReducedIdct(const ScopedReducedIdct&) = delete;
  ScopedReducedIdct& operator=(const ScopedReducedIdct&) = delete;

 private:
  bool previous_;
};

// How many of the file's components the codec transforms to 2x2 or 4x4 at
// `eighths` (subsampled ones are transformed larger, for their upsampling).
int ReducedComponents(const Bytes& file, int eighths) {
  LibjpegDecompression d(file);
  if (setjmp(d.errors.jump) != 0) return -1;
  if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) return -1;
  d.cinfo.scale_num = static_cast<unsigned int>(eighths);
  d.cinfo.scale_denom = 8;
  jpeg_calc_output_dimensions(&d.cinfo);
  int n = 0;
  for (int ci = 0; ci < d.cinfo.num_components; ++ci) {
    const int s = d.cinfo.comp_info[ci].DCT_scaled_size;
    n += s == 2 || s == 4;
  }
  return n;
}

class ReducedIdctFileTest : public ::testing::TestWithParam<FileCase> {};

// At 1/4 and 1/2 (the shown size the scaled decode gives, so nothing is
// averaged away), on one core and in bands on several: ours took every
// component and the pixels are the codec's.
TEST_P(ReducedIdctFileTest, SamePixelsAsTheCodecsTransforms) {
  const FileCase& c = GetParam();
  constexpr int kWidth = 203;
  constexpr int kHeight = 117;
  const Bytes file = Encode(c, kWidth, kHeight);
  for (const int eighths : {2, 4}) {
    for (const int32_t threads : {1, 3}) {
      SCOPED_TRACE("at " + std::to_string(eighths) + "/8 on " + std::to_string(threads) +
                   " threads");
      const testing::ScopedJpegThreads workers(threads);
      const int w = (kWidth * eighths + 7) / 8;
      const int h = (kHeight * eighths + 7) / 8;
      Outcome codec;
      {
        const ScopedReducedIdct off(false);
        codec = Load(file, w, h);
      }
      const ScopedReducedIdct on(true);
      const int64_t before = testing::ReducedIdctComponents();
      const Outcome ours = Load(file, w, h);
      const int reduced = ReducedComponents(file, eighths);
      EXPECT_GE(reduced, 1);
      EXPECT_GE(testing::ReducedIdctComponents() - before, reduced);
      ASSERT_EQ(codec.error, 0);
      EXPECT_EQ(ours.width, w);
      EXPECT_EQ(ours.height, h);
      EXPECT_TRUE(ours == codec) << ours << " against " << codec;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ReducedIdctFileTest, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<FileCase>& p) {
                           return std::string(p.param.name);
                         });

// When the first-use check finds ours differing from the codec's, the codec's
// transforms stay, and the pixels are still the codec's.
TEST(ReducedIdctTest, AFailedSelfCheckLeavesTheCodecsTransforms) {
  const Bytes file = Encode(kFiles[2], 96, 64);
  Outcome codec;
  {
    const ScopedReducedIdct off(false);
    codec = Load(file, 24, 16);
  }
  const ScopedReducedIdct on(true);
  testing::FailReducedIdctSelfCheck(true);
  const int64_t before = testing::ReducedIdctComponents();
  const Outcome refused = Load(file, 24, 16);
  const int64_t taken = testing::ReducedIdctComponents() - before;
  testing::FailReducedIdctSelfCheck(false);
  EXPECT_EQ(taken, 0);
  EXPECT_TRUE(refused == codec);
  const int64_t again = testing::ReducedIdctComponents();
  EXPECT_TRUE(Load(file, 24, 16) == codec);
  EXPECT_EQ(testing::ReducedIdctComponents() - again, 3) << "taken again once the check agrees";
}

// Blocks straight through ours and the codec's C transform, on a started
// decompression whose quantisation tables were set before the start (the
// codec builds the multiplier table from them).
struct Tables {
  const char* name;
  int kind;  // 0 the encoder's, 1 all 1, 2 all 255, 3 all 65535, 4 random, 5 around 32768
};

const Tables kTables[] = {{"encoders", 0}, {"ones", 1},   {"bytes", 2},
                          {"max", 3},      {"random", 4}, {"sign", 5}};

void SetTable(JQUANT_TBL* t, int kind, uint32_t& seed) {
  for (int i = 0; i < DCTSIZE2; ++i) {
    UINT16& q = t->quantval[i];
    switch (kind) {
      case 1:
        q = 1;
        break;
      case 2:
        q = 255;
        break;
      case 3:
        q = 65535;
        break;
      case 4:
        q = static_cast<UINT16>(1 + Next(seed) % 65535);
        break;
      case 5:
        q = static_cast<UINT16>(32760 + Next(seed) % 16);
        break;
      default:
        break;
    }
  }
}

// Block kinds: DC only, only coefficients the transform never reads (beside
// DC), a few low ones, every one within the baseline range (±2047, the
// largest a baseline scan codes at 8 bits), every one at any 16-bit value,
// and alternating extremes.
void FillBlock(JCOEF* block, int kind, int size, uint32_t& seed) {
  std::memset(block, 0, sizeof(JCOEF) * DCTSIZE2);
  const auto any = [&seed](int range) {
    return static_cast<JCOEF>(static_cast<int>(Next(seed) % (2 * range + 1)) - range);
  };
  const int extremes[] = {2047, -2047, 32767, -32768, -2048, 1023};
  switch (kind) {
    case 0:
      block[0] = Next(seed) % 2 ? any(2047) : static_cast<JCOEF>(extremes[Next(seed) % 6]);
      break;
    case 1:
      block[0] = any(2047);
      for (int r = 0; r < DCTSIZE; ++r) {
        // Row and column 4 (and for 2x2 also 2 and 6) are never read.
        block[r * DCTSIZE + 4] = any(2047);
        block[4 * DCTSIZE + r] = any(2047);
        if (size == 2) {
          block[r * DCTSIZE + 2] = any(2047);
          block[6 * DCTSIZE + r] = any(2047);
        }
      }
      break;
    case 2:
      block[0] = any(1024);
      for (int i = 0; i < 3; ++i) block[Next(seed) % 3 * DCTSIZE + Next(seed) % 3] = any(100);
      break;
    case 3:
      for (int i = 0; i < DCTSIZE2; ++i) block[i] = Next(seed) % 3 == 0 ? any(2047) : 0;
      break;
    case 4:
      for (int i = 0; i < DCTSIZE2; ++i) block[i] = static_cast<JCOEF>(Next(seed));
      break;
    default:
      for (int i = 0; i < DCTSIZE2; ++i)
        block[i] = static_cast<JCOEF>(extremes[(i + Next(seed) % 2) % 6]);
      break;
  }
}

// Every component of `cinfo` (started, each transformed at `size`): blocks of
// every kind through ours and the codec's C transform.
void CompareBlocks(jpeg_decompress_struct* cinfo, int size, uint32_t& seed) {
  for (int ci = 0; ci < cinfo->num_components; ++ci) {
    jpeg_component_info* const c = &cinfo->comp_info[ci];
    ASSERT_EQ(c->DCT_scaled_size, size);
    const ReducedIdctMethod ours = ReducedIdctFor(c, size);
    ASSERT_NE(ours, nullptr);
    const ReducedIdctMethod codec = size == 2 ? &jpeg_idct_2x2 : &jpeg_idct_4x4;
    JSAMPLE a[4][12];
    JSAMPLE b[4][12];
    JSAMPROW rowsA[4] = {a[0], a[1], a[2], a[3]};
    JSAMPROW rowsB[4] = {b[0], b[1], b[2], b[3]};
    alignas(16) JCOEF block[DCTSIZE2];
    int differing = 0;
    for (int n = 0; n < 3000; ++n) {
      const int kind = n % 6;
      FillBlock(block, kind, size, seed);
      std::memset(a, 0xA5, sizeof a);
      std::memset(b, 0xA5, sizeof b);
      ours(cinfo, c, block, rowsA, 5);
      codec(cinfo, c, block, rowsB, 5);
      if (std::memcmp(a, b, sizeof a) != 0 && differing++ < 3)
        ADD_FAILURE() << "block kind " << kind << " of component " << ci << " differs";
    }
    EXPECT_EQ(differing, 0);
  }
}

// The file started at `size`/8 with its quantisation tables set to `kind`
// (before the start: the codec builds its multipliers from them then).
void StartAndCompare(const Bytes& file, int size, int kind, uint32_t& seed) {
  LibjpegDecompression d(file);
  if (setjmp(d.errors.jump) != 0) FAIL() << "the codec failed";
  ASSERT_EQ(jpeg_read_header(&d.cinfo, TRUE), JPEG_HEADER_OK);
  for (int i = 0; i < NUM_QUANT_TBLS; ++i) {
    if (d.cinfo.quant_tbl_ptrs[i] != nullptr) SetTable(d.cinfo.quant_tbl_ptrs[i], kind, seed);
  }
  d.cinfo.scale_num = static_cast<unsigned int>(size);
  d.cinfo.scale_denom = 8;
  ASSERT_TRUE(jpeg_start_decompress(&d.cinfo));
  CompareBlocks(&d.cinfo, size, seed);
}

TEST(ReducedIdctTest, BlocksGiveTheCodecsCPixels) {
  LibjpegEncoding e;
  e.width = 32;
  e.height = 32;
  e.components = 3;
  e.quality = 80;
  e.hSampling = {1, 1, 1};  // every component at the scale asked for
  e.vSampling = {1, 1, 1};
  const Bytes file = EncodeWithLibjpeg(e, Samples(32, 32, 3));
  uint32_t seed = 4242;
  for (const int size : {2, 4}) {
    for (const Tables& t : kTables) {
      SCOPED_TRACE(std::to_string(size) + "x" + std::to_string(size) + " with " + t.name +
                   " multipliers");
      StartAndCompare(file, size, t.kind, seed);
    }
  }
}

// A table the codec did not build for the islow transforms (or no table at
// all) is not taken.
TEST(ReducedIdctTest, OnlyTheTwoSizesAndTheCodecsTablesAreTaken) {
  LibjpegEncoding e;
  e.width = 16;
  e.height = 16;
  e.components = 1;
  const Bytes file = EncodeWithLibjpeg(e, Samples(16, 16, 1));
  LibjpegDecompression d(file);
  if (setjmp(d.errors.jump) != 0) FAIL() << "the codec failed";
  ASSERT_EQ(jpeg_read_header(&d.cinfo, TRUE), JPEG_HEADER_OK);
  d.cinfo.scale_num = 2;
  d.cinfo.scale_denom = 8;
  ASSERT_TRUE(jpeg_start_decompress(&d.cinfo));
  jpeg_component_info* const c = &d.cinfo.comp_info[0];
  EXPECT_NE(ReducedIdctFor(c, 2), nullptr);
  for (const int size : {1, 3, 8}) EXPECT_EQ(ReducedIdctFor(c, size), nullptr) << size;
  // Multipliers that are not the quantisation table's.
  std::memset(c->dct_table, 0x11, 8);
  EXPECT_EQ(ReducedIdctFor(c, 2), nullptr);
}

}  // namespace
}  // namespace lienzo::rt::picture
