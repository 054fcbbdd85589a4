// Progressive JPEG shown small: our reader's coefficients are the codec's
// own (those kept at the scale) for every kind of scan, layout and restart
// interval, and the pictures the loader shows through it are pixel for pixel
// those of the codec's own progressive decode at that scale. Where the reader
// leaves a file to the codec (its self-check failing, a progression it does
// not follow, a file of incomplete coefficients that the codec smooths), the
// picture is still the codec's.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/gdi/gdi_access.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/picture/jpeg_block_store.h"
#include "platform/runtime/picture/jpeg_progressive_reader.h"
#include "platform/runtime/picture/jpeg_testing.h"
#include "platform/runtime/picture/load_picture.h"
#include "tests/platform/picture/libjpeg_decompression.h"
#include "tests/platform/picture/libjpeg_encoder.h"
#include "tests/support/temp_dir.h"

namespace lienzo::rt::picture {
namespace {

using Bytes = std::vector<uint8_t>;

// Scripts of scans beside libjpeg's own progression.
jpeg_scan_info Scan(std::vector<int> components, int ss, int se, int ah, int al) {
  jpeg_scan_info s{};
  s.comps_in_scan = static_cast<int>(components.size());
  for (size_t i = 0; i < components.size(); ++i) s.component_index[i] = components[i];
  s.Ss = ss;
  s.Se = se;
  s.Ah = ah;
  s.Al = al;
  return s;
}

// Each component's DC in a scan of its own, the AC in bands with two steps
// of approximation, refinements last.
std::vector<jpeg_scan_info> SeparateDcScript(int components) {
  std::vector<jpeg_scan_info> s;
  for (int c = 0; c < components; ++c) s.push_back(Scan({c}, 0, 0, 0, 2));
  for (int c = 0; c < components; ++c) {
    s.push_back(Scan({c}, 1, 9, 0, 2));
    s.push_back(Scan({c}, 10, 63, 0, 1));
  }
  for (int c = 0; c < components; ++c) s.push_back(Scan({c}, 0, 0, 2, 1));
  for (int c = 0; c < components; ++c) {
    s.push_back(Scan({c}, 1, 9, 2, 1));
    s.push_back(Scan({c}, 1, 9, 1, 0));
    s.push_back(Scan({c}, 10, 63, 1, 0));
    s.push_back(Scan({c}, 0, 0, 1, 0));
  }
  return s;
}

struct Case {
  const char* name;
  int components;
  int h;  // the first component's sampling (the others 1 x 1)
  int v;
  unsigned restartMcus;
  enum Script { kLibjpeg, kSeparateDc, kOneScanPerCoefficient } script;
  int width = 203;
  int height = 141;
};

const Case kCases[] = {
    {"Ycc420", 3, 2, 2, 0, Case::kLibjpeg},
    {"Ycc420Restarts", 3, 2, 2, 3, Case::kLibjpeg},
    {"Ycc422SeparateDc", 3, 2, 1, 0, Case::kSeparateDc},
    {"Ycc444SeparateDcRestarts", 3, 1, 1, 5, Case::kSeparateDc},
    {"Ycc411", 3, 4, 1, 0, Case::kLibjpeg},
    {"Grey", 1, 1, 1, 0, Case::kLibjpeg},
    {"GreyOneScanPerCoefficient", 1, 1, 1, 0, Case::kOneScanPerCoefficient},
    {"GreyRestartEveryBlock", 1, 1, 1, 1, Case::kSeparateDc},
    {"Cmyk", 4, 1, 1, 0, Case::kLibjpeg},
    {"Cmyk420Restarts", 4, 2, 2, 7, Case::kSeparateDc},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Noise on the left, gradients in the middle and a flat part on the right
// (long end-of-band runs), so that every kind of symbol occurs.
Bytes Encode(const Case& c, int quality = 88) {
  Bytes samples(static_cast<size_t>(c.width) * c.height * c.components);
  uint32_t seed = 99;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      for (int k = 0; k < c.components; ++k) {
        uint8_t v = 0;
        if (x < c.width / 3) {
          v = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
        } else if (x < 2 * c.width / 3) {
          v = static_cast<uint8_t>(x * (k + 2) + y * 3);
        } else {
          v = static_cast<uint8_t>(60 + 40 * k);
        }
        samples[(static_cast<size_t>(y) * c.width + x) * c.components + k] = v;
      }
    }
  }
  LibjpegEncoding e;
  e.width = c.width;
  e.height = c.height;
  e.components = c.components;
  e.quality = quality;
  e.restartMcus = c.restartMcus;
  e.hSampling.assign(static_cast<size_t>(c.components), 1);
  e.vSampling.assign(static_cast<size_t>(c.components), 1);
  e.hSampling[0] = c.h;
  e.vSampling[0] = c.v;
  switch (c.script) {
    case Case::kLibjpeg:
      e.progressive = true;
      break;
    case Case::kSeparateDc:
      e.scans = SeparateDcScript(c.components);
      break;
    case Case::kOneScanPerCoefficient:
      e.scans = OneScanPerCoefficient(c.components);
      break;
  }
  return EncodeWithLibjpeg(e, samples);
}

// The coefficients of every component, row after row of blocks, as the
// codec's own progressive decode leaves them.
std::vector<std::vector<JCOEF>> CodecCoefficients(const Bytes& file) {
  std::vector<std::vector<JCOEF>> out;
  LibjpegDecompression d(file);
  if (setjmp(d.errors.jump) != 0) {
    ADD_FAILURE() << "the codec failed";
    return {};
  }
  jpeg_read_header(&d.cinfo, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d.cinfo);
  for (int ci = 0; ci < d.cinfo.num_components; ++ci) {
    const jpeg_component_info& c = d.cinfo.comp_info[ci];
    out.emplace_back();
    for (JDIMENSION y = 0; y < c.height_in_blocks; ++y) {
      JBLOCKARRAY row = (*d.cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d.cinfo),
                                                           arrays[ci], y, 1, FALSE);
      for (JDIMENSION x = 0; x < c.width_in_blocks; ++x)
        out.back().insert(out.back().end(), row[0][x], row[0][x] + DCTSIZE2);
    }
  }
  jpeg_finish_decompress(&d.cinfo);
  return out;
}

// Threads that read scans at the same time, when asked for.
constexpr int32_t kWorkers = 4;

class JpegProgressive : public ::testing::TestWithParam<Case> {
 protected:
  lienzo::testing::TempDir dir_;
};

// At each scale, every kept coefficient of every block of the picture is the
// codec's, and the coefficients the store does not keep are not needed:
// the rows made from the store are the codec's (below).
// The blocks of `file` whose kept coefficients differ from `codec`'s, read
// by ours at `scale` eighths (the first few named); -1 when ours left the
// file to the codec.
int Differences(const Bytes& file, const std::vector<std::vector<JCOEF>>& codec, int32_t scale) {
  LibjpegDecompression d(file);
  ProgressiveFrame frame;
  if (setjmp(d.errors.jump) != 0) {
    ADD_FAILURE() << "the codec failed";
    return -1;
  }
  jpeg_read_header(&d.cinfo, TRUE);
  if (!detail::ReadProgressiveScans(&d.cinfo, ByteSpan(file.data(), file.size()), scale, frame))
    return -1;
  int differences = 0;
  for (int ci = 0; ci < d.cinfo.num_components; ++ci) {
    const jpeg_component_info& c = d.cinfo.comp_info[ci];
    const BlockStore::Kept kept = frame.store.kept(ci);
    for (JDIMENSION y = 0; y < c.height_in_blocks; ++y) {
      for (JDIMENSION x = 0; x < c.width_in_blocks; ++x) {
        const JCOEF* ours = frame.store.Block(ci, static_cast<int32_t>(x), static_cast<int32_t>(y));
        const JCOEF* theirs =
            codec[static_cast<size_t>(ci)].data() + (y * c.width_in_blocks + x) * DCTSIZE2;
        for (int32_t k = 0; k < kept.count; ++k) {
          if (ours[k] != theirs[kept.positions[k]] && ++differences <= 3)
            ADD_FAILURE() << "component " << ci << " block " << x << "," << y << " position "
                          << int{kept.positions[k]} << ": " << ours[k] << " where the codec has "
                          << theirs[kept.positions[k]];
        }
      }
    }
  }
  return differences;
}

// At each scale, every kept coefficient of every block of the picture is the
// codec's (the rows made from them are the codec's: below).
TEST_P(JpegProgressive, KeepsTheCodecsCoefficientsAtEachScale) {
  const Bytes file = Encode(GetParam());
  const std::vector<std::vector<JCOEF>> codec = CodecCoefficients(file);
  ASSERT_FALSE(codec.empty());
  for (const int32_t threads : {1, kWorkers}) {
    // The scans one after the other, and several at a time (a scan's row
    // decoded once the scans before it have decoded theirs).
    const testing::ScopedJpegThreads workers(threads);
    for (const int32_t scale : {1, 2, 4}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, scale " << scale << "/8");
      EXPECT_EQ(Differences(file, codec, scale), 0);
    }
  }
}

struct Shown {
  int32_t error = 0;
  int32_t width = 0;
  int32_t height = 0;
  Bytes pixels;
  bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
  *os << "error " << s.error << ", " << s.width << " x " << s.height;
}

Shown LoadShown(const std::string& path, int32_t width, int32_t height) {
  Shown s;
  const int32_t before = gdi::testing::LiveObjectsTotal();
  try {
    ole::PicturePtr pic = LoadPicture(path, {width, height, true});
    gdi::PixelView view;
    if (pic && gdi::AccessPixels(pic->Handle(), &view)) {
      s.width = view.width;
      s.height = view.height;
      for (int32_t y = 0; y < view.height; ++y) {
        const uint8_t* row = view.top + static_cast<ptrdiff_t>(view.stride) * y;
        s.pixels.insert(s.pixels.end(), row, row + 4 * static_cast<ptrdiff_t>(view.width));
      }
    }
  } catch (const Error& e) {
    s.error = e.number();
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), before);
  return s;
}

// Shown sizes that take the 1/8, 1/4 and 1/2 scales (2.5 decoded pixels per
// shown pixel at least), and one at full size.
struct ShownSize {
  int32_t width;
  int32_t height;
  bool ours;  // read by our reader
};

std::vector<ShownSize> ShownSizes(const Case& c) {
  return {{c.width / 21, c.height / 21, true},
          {c.width / 11, c.height / 11, true},
          {c.width / 6, c.height / 6, true},
          {c.width / 2, c.height / 2, false}};
}

TEST_P(JpegProgressive, ShowsTheCodecsPictureAtEachScale) {
  const std::string path = dir_.File("progressive.jpg");
  lienzo::testing::WriteFileBytes(path, [&] {
    const Bytes b = Encode(GetParam());
    return std::string(b.begin(), b.end());
  }());
  for (const ShownSize s : ShownSizes(GetParam())) {
    SCOPED_TRACE(::testing::Message() << "shown " << s.width << " x " << s.height);
    Shown codec;
    {
      const testing::ScopedCodecScanDecoder codecDecoder;
      codec = LoadShown(path, s.width, s.height);
    }
    ASSERT_EQ(codec.error, 0);
    for (const int32_t threads : {0, kWorkers}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads asked for");
      const testing::ScopedJpegThreads workers(threads);
      const int64_t before = testing::ProgressiveFramesRead();
      const Shown ours = LoadShown(path, s.width, s.height);
      EXPECT_EQ(testing::ProgressiveFramesRead() - before, s.ours ? 1 : 0);
      EXPECT_EQ(ours, codec);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, JpegProgressive, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

// Files the reader leaves to the codec: the picture (or the error) is the
// codec's all the same.
struct LeftCase {
  const char* name;
  std::vector<jpeg_scan_info> scans;
  // The scan whose successive approximation byte is then overwritten with
  // `approximation` (the encoder refuses such scripts); -1: none.
  int patchedScan = -1;
  uint8_t approximation = 0;
  int32_t error = 0;
};

const LeftCase kLeft[] = {
    // Only the DC, to half its precision: the codec smooths the blocks
    // (and, with no AC at all, the DC itself).
    {"DcAlone", {Scan({0, 1, 2}, 0, 0, 0, 1)}},
    // The first AC coefficients never refined to their last bit: smoothed.
    {"AcNeverRefined",
     {Scan({0, 1, 2}, 0, 0, 0, 0), Scan({0}, 1, 63, 0, 1), Scan({1}, 1, 63, 0, 0),
      Scan({2}, 1, 63, 0, 0)}},
    // A refinement of bits never sent: the codec warns of a bogus
    // progression, goes on its own way and meets codes a refinement cannot
    // have.
    {"RefinementOfNothing",
     {Scan({0, 1, 2}, 0, 0, 0, 0), Scan({0}, 1, 63, 0, 0), Scan({1}, 1, 63, 0, 0),
      Scan({2}, 1, 63, 0, 0)},
     1,
     0x10,
     err::kInvalidPicture},
};

// Overwrites the successive approximation byte of scan `index` (from 0).
void PatchScan(Bytes& file, int index, uint8_t approximation) {
  for (size_t i = 2; i + 4 < file.size(); ++i) {
    if (file[i] != 0xFF || file[i + 1] != 0xDA || index-- > 0) continue;
    file[i + 2 + (file[i + 2] << 8 | file[i + 3]) - 1] = approximation;
    return;
  }
  ADD_FAILURE() << "no such scan";
}

void PrintTo(const LeftCase& c, std::ostream* os) {
  *os << c.name;
}

class JpegProgressiveLeftToTheCodec : public ::testing::TestWithParam<LeftCase> {
 protected:
  lienzo::testing::TempDir dir_;
};

TEST_P(JpegProgressiveLeftToTheCodec, ShowsTheCodecsPicture) {
  Case c = kCases[0];
  Bytes samples(static_cast<size_t>(c.width) * c.height * 3);
  uint32_t seed = 5;
  for (uint8_t& v : samples) v = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  LibjpegEncoding e;
  e.width = c.width;
  e.height = c.height;
  e.scans = GetParam().scans;
  Bytes file = EncodeWithLibjpeg(e, samples);
  if (GetParam().patchedScan >= 0)
    PatchScan(file, GetParam().patchedScan, GetParam().approximation);
  const std::string path = dir_.File("left.jpg");
  lienzo::testing::WriteFileBytes(path, std::string(file.begin(), file.end()));
  for (const ShownSize s : ShownSizes(c)) {
    SCOPED_TRACE(::testing::Message() << "shown " << s.width << " x " << s.height);
    Shown codec;
    {
      const testing::ScopedCodecScanDecoder codecDecoder;
      codec = LoadShown(path, s.width, s.height);
    }
    const int64_t before = testing::ProgressiveFramesRead();
    const Shown ours = LoadShown(path, s.width, s.height);
    EXPECT_EQ(testing::ProgressiveFramesRead(), before);
    EXPECT_EQ(codec.error, GetParam().error);
    EXPECT_EQ(ours, codec);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, JpegProgressiveLeftToTheCodec, ::testing::ValuesIn(kLeft),
                         [](const ::testing::TestParamInfo<LeftCase>& p) { return p.param.name; });

// The self-check before the reader's first file: when it fails, every file
// is left to the codec, the pictures are the codec's, and stderr says so
// once.
TEST(JpegProgressiveSelfCheck, LeavesEveryFileToTheCodecWhenItFails) {
  const Case& c = kCases[0];
  const Bytes file = Encode(c);
  lienzo::testing::TempDir dir;
  const std::string path = dir.File("checked.jpg");
  lienzo::testing::WriteFileBytes(path, std::string(file.begin(), file.end()));
  Shown codec;
  {
    const testing::ScopedCodecScanDecoder codecDecoder;
    codec = LoadShown(path, c.width / 21, c.height / 21);
  }
  ASSERT_EQ(codec.error, 0);
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing" : "passing");
    const bool previous = testing::FailProgressiveSelfCheck(fail);
    const int64_t before = testing::ProgressiveFramesRead();
    ::testing::internal::CaptureStderr();
    const Shown first = LoadShown(path, c.width / 21, c.height / 21);
    const Shown second = LoadShown(path, c.width / 21, c.height / 21);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const int64_t read = testing::ProgressiveFramesRead() - before;
    testing::FailProgressiveSelfCheck(previous);
    EXPECT_EQ(first, codec);
    EXPECT_EQ(second, codec);
    EXPECT_EQ(read, fail ? 0 : 2);
    int messages = 0;
    for (size_t at = said.find("Lienzo's own reader"); at != std::string::npos;
         at = said.find("Lienzo's own reader", at + 1))
      ++messages;
    EXPECT_EQ(messages, fail ? 1 : 0) << said;
  }
}

}  // namespace
}  // namespace lienzo::rt::picture
