// Damaged and hostile JPEG files: data lost in the entropy-coded segment is an
// invalid picture, never a picture with grey in place of what is missing; a
// file of too many scans, or one whose coefficients would not fit the codec's
// memory bound, is refused at once. The files are made here by libjpeg itself
// and then cut, overwritten or given other dimensions. Each fails the same
// way from memory and from a file read as it goes (the control's load, which
// averages the rows into the shown size). The two cases where the loader's
// own scan decoder knowingly parts from the codec's fast path are here too,
// each held against what the codec's decoder makes of the same bytes.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/gdi/gdi_access.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/picture/jpeg_testing.h"
#include "platform/runtime/picture/load_picture.h"
#include "tests/platform/picture/libjpeg_encoder.h"
#include "tests/support/temp_dir.h"

namespace lienzo::rt::picture {
namespace {

struct Encoding {
  int width = 256;
  int height = 256;
  int components = 3;
  // The scans of a progressive file; empty: one baseline scan, or with
  // `progressive` libjpeg's own progression.
  std::vector<jpeg_scan_info> scans;
  bool progressive = false;
  unsigned restartMcus = 0;
};

// Noise, so that the entropy data is long and every part of it matters.
std::vector<uint8_t> Encode(const Encoding& e) {
  std::vector<uint8_t> samples(static_cast<size_t>(e.width) * e.height * e.components);
  uint32_t seed = 12345;
  for (uint8_t& v : samples) v = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  const std::vector<int> ones(static_cast<size_t>(e.components), 1);
  LibjpegEncoding l;
  l.width = e.width;
  l.height = e.height;
  l.components = e.components;
  l.hSampling = ones;
  l.vSampling = ones;
  l.scans = e.scans;
  l.progressive = e.progressive;
  l.restartMcus = e.restartMcus;
  return EncodeWithLibjpeg(l, samples);
}

// Where the entropy-coded data of the first scan starts.
size_t EntropyStart(const std::vector<uint8_t>& jpeg) {
  for (size_t i = 2; i + 3 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
  }
  ADD_FAILURE() << "no start of scan";
  return 0;
}

// Where the entropy-coded data of scan `index` (from 0) starts and ends (at
// the first marker after it that is no restart).
struct Span {
  size_t start = 0;
  size_t end = 0;
};

Span ScanData(const std::vector<uint8_t>& jpeg, int index) {
  for (size_t i = 2; i + 3 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xDA || index-- > 0) continue;
    Span s;
    s.start = i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    for (s.end = s.start; s.end + 1 < jpeg.size(); ++s.end) {
      const int m = jpeg[s.end + 1];
      if (jpeg[s.end] == 0xFF && m != 0 && (m < 0xD0 || m > 0xD7)) break;
    }
    return s;
  }
  ADD_FAILURE() << "no such scan";
  return {};
}

// The first restart marker inside scan `index`.
size_t FirstRestart(const std::vector<uint8_t>& jpeg, int index) {
  const Span s = ScanData(jpeg, index);
  for (size_t i = s.start; i + 1 < s.end; ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) return i;
  }
  ADD_FAILURE() << "no restart in that scan";
  return 0;
}

struct Outcome {
  bool loaded = false;
  int32_t error = 0;
  std::vector<uint8_t> pixels;
};

// From memory, or (`path` given) from that file holding the bytes, loaded
// as shown into 5 x 4.
Outcome Load(const std::vector<uint8_t>& bytes, const std::string& path = {}) {
  Outcome o;
  const int32_t before = gdi::testing::LiveObjectsTotal();
  if (!path.empty()) lienzo::testing::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
  try {
    ole::PicturePtr pic = path.empty()
                              ? LoadPicture(PictureSource::Memory(bytes.data(), bytes.size()))
                              : LoadPicture(path, {5, 4, true});
    o.loaded = pic && pic->Handle() != 0;
    gdi::PixelView view;
    if (o.loaded && gdi::AccessPixels(pic->Handle(), &view)) {
      for (int32_t y = 0; y < view.height; ++y) {
        const uint8_t* row = view.top + static_cast<ptrdiff_t>(view.stride) * y;
        o.pixels.insert(o.pixels.end(), row, row + 4 * static_cast<ptrdiff_t>(view.width));
      }
    }
  } catch (const Error& e) {
    o.error = e.number();
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), before);
  return o;
}

// What the codec's own scan decoder makes of the file from memory.
enum class Codec {
  kSame,              // what ours does: the same error, or the same pixels
  kShows,             // a picture, where ours refuses the file
  kShowsOtherPixels,  // a picture, as ours does, with other pixels
};

// A progressive file shown small is read by our reader, which passes over
// the AC scans that add nothing at that scale: damage inside one of those is
// not seen there, and the file shows as the undamaged one does (nothing the
// scan holds reaches the picture), where the full-size decode refuses it.
enum class Shown {
  kSame,            // the same error as from memory
  kAsTheWholeFile,  // loads, with the pixels of the undamaged file as shown
};

struct DamageCase {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  int32_t error;  // 0: the picture loads
  Codec codec = Codec::kSame;
  Shown shown = Shown::kSame;
};

std::vector<uint8_t> Whole() {
  return Encode({});
}

// One 64 x 64 grey file, with plenty of data after its first bytes, so that
// the codec's fast path decodes them.
std::vector<uint8_t> SmallGrey() {
  return Encode({64, 64, 1, {}});
}

// libjpeg's own progression of ten scans: the DC of every component (0), Y's
// first AC 1-5 (1), Cr's and Cb's AC (2, 3), Y's AC 6-63 (4) and its first
// refinement (5), the DC's refinement (6), then Cr's, Cb's and Y's last AC
// refinements (7, 8, 9). Shown small (1/8), the reader reads scans 0 and 6.
std::vector<uint8_t> Progressive() {
  Encoding e;
  e.progressive = true;
  return Encode(e);
}

// The same with a restart interval of four MCUs.
std::vector<uint8_t> ProgressiveWithRestarts() {
  Encoding e;
  e.progressive = true;
  e.restartMcus = 4;
  return Encode(e);
}

// Cut in scan `index`, `percent` into its data, with an end marker appended
// or not.
std::vector<uint8_t> CutInScan(int index, int percent, bool endMarker) {
  std::vector<uint8_t> j = Progressive();
  const Span s = ScanData(j, index);
  j.resize(s.start + (s.end - s.start) * static_cast<size_t>(percent) / 100);
  if (endMarker) j.insert(j.end(), {0xFF, 0xD9});
  return j;
}

// Forty one bits of ones at the start of scan `index`: no code of its table
// (libjpeg's optimized tables have no code of all ones).
std::vector<uint8_t> BadCodesInScan(int index) {
  std::vector<uint8_t> j = Progressive();
  const size_t start = ScanData(j, index).start;
  for (size_t k = 0; k < 10; k += 2) j[start + k] = 0xFF, j[start + k + 1] = 0x00;
  return j;
}

// The first restart of scan `index` numbered as the fourth.
std::vector<uint8_t> MisnumberedRestartInScan(int index) {
  std::vector<uint8_t> j = ProgressiveWithRestarts();
  j[FirstRestart(j, index) + 1] = 0xD3;
  return j;
}

const DamageCase kCases[] = {
    {"Whole", Whole, 0},
    // A file that ends before its end marker is cut short, as any other.
    {"WithoutItsEndMarker",
     [] {
       std::vector<uint8_t> j = Whole();
       j.pop_back();
       j.pop_back();
       return j;
     },
     err::kInvalidPicture},
    // Cut inside the entropy data, with an end marker appended so the file
    // still ends as a JPEG should.
    {"CutWithAnEndMarkerAppended",
     [] {
       std::vector<uint8_t> j = Whole();
       const size_t start = EntropyStart(j);
       j.resize(start + (j.size() - start) * 43 / 100);
       j.push_back(0xFF);
       j.push_back(0xD9);
       return j;
     },
     err::kInvalidPicture},
    {"CutWithoutAnEndMarker",
     [] {
       std::vector<uint8_t> j = Whole();
       j.resize(EntropyStart(j) + 100);
       return j;
     },
     err::kInvalidPicture},
    // A marker in the middle of the entropy data: what follows it is lost.
    {"MarkerInsideTheEntropyData",
     [] {
       std::vector<uint8_t> j = Whole();
       const size_t start = EntropyStart(j);
       const size_t at = start + (j.size() - start) / 2;
       j[at] = 0xFF, j[at + 1] = 0xD5;
       return j;
     },
     err::kInvalidPicture},
    // Forty one bits (FF 00 is one FF byte) at the start of the data: no code
    // of the table begins so. The codec's careful path warns; its fast path,
    // which it takes here, decodes a zero and says nothing. Ours warns.
    {"BadCodeTheCodecsFastPathTakesAsZero",
     [] {
       std::vector<uint8_t> j = SmallGrey();
       const size_t start = EntropyStart(j);
       for (size_t k = 0; k < 10; k += 2) j[start + k] = 0xFF, j[start + k + 1] = 0x00;
       return j;
     },
     err::kInvalidPicture, Codec::kShows},
    // FF FF 00 inside the data: a fill byte before a stuffed zero, which the
    // careful path reads as one FF byte. The fast path gives up on that MCU
    // and redoes it carefully, but leaves coefficients of the abandoned
    // attempt in its blocks. Ours reads it as the careful path does.
    {"FillByteBeforeAStuffedZero",
     [] {
       std::vector<uint8_t> j = SmallGrey();
       const size_t at = EntropyStart(j) + 1;
       j.insert(j.begin() + static_cast<ptrdiff_t>(at), {0xFF, 0xFF, 0x00});
       return j;
     },
     0, Codec::kShowsOtherPixels},
    {"Progressive", Progressive, 0},
    {"ProgressiveWithRestarts", ProgressiveWithRestarts, 0},
    {"ProgressiveCutInTheDcScan", [] { return CutInScan(0, 50, true); }, err::kInvalidPicture},
    {"ProgressiveCutInTheDcScanWithoutAnEndMarker", [] { return CutInScan(0, 50, false); },
     err::kInvalidPicture},
    {"ProgressiveCutInTheDcRefinement", [] { return CutInScan(6, 50, true); },
     err::kInvalidPicture},
    // Cut in a skipped scan: the scans after it are missing, and so are
    // bits of the first AC coefficients (the codec would smooth the
    // blocks), so the file is left to the codec, which refuses it.
    {"ProgressiveCutInAnAcFirstScan", [] { return CutInScan(1, 50, true); }, err::kInvalidPicture},
    // Cut in the last scan, a skipped one: every coefficient the picture
    // shown small needs is there.
    {"ProgressiveCutInTheLastAcRefinement", [] { return CutInScan(9, 50, true); },
     err::kInvalidPicture, Codec::kSame, Shown::kAsTheWholeFile},
    {"ProgressiveCutInTheLastAcRefinementWithoutAnEndMarker",
     [] { return CutInScan(9, 50, false); }, err::kInvalidPicture},
    {"ProgressiveBadCodesInTheDcScan", [] { return BadCodesInScan(0); }, err::kInvalidPicture},
    {"ProgressiveBadCodesInASkippedAcScan", [] { return BadCodesInScan(1); }, err::kInvalidPicture,
     Codec::kSame, Shown::kAsTheWholeFile},
    {"ProgressiveMarkerInsideTheDcScan",
     [] {
       std::vector<uint8_t> j = Progressive();
       const Span s = ScanData(j, 0);
       const size_t at = s.start + (s.end - s.start) / 2;
       j[at] = 0xFF, j[at + 1] = 0xD5;
       return j;
     },
     err::kInvalidPicture},
    {"ProgressiveMisnumberedRestartInTheDcScan", [] { return MisnumberedRestartInScan(0); },
     err::kInvalidPicture},
    {"ProgressiveMisnumberedRestartInTheDcRefinement", [] { return MisnumberedRestartInScan(6); },
     err::kInvalidPicture},
    {"ProgressiveMisnumberedRestartInASkippedAcScan", [] { return MisnumberedRestartInScan(9); },
     err::kInvalidPicture, Codec::kSame, Shown::kAsTheWholeFile},
    {"SixtyFourScans",
     [] {
       return Encode({64, 64, 1, OneScanPerCoefficient(1)});
     },
     0},
    {"ScanBombOf190Scans",
     [] {
       return Encode({64, 64, 3, OneScanPerCoefficient(3)});
     },
     err::kInvalidPicture},
    // A small progressive file that claims 12000 x 12000 pixels: its
    // coefficients alone would take 864 MB.
    {"ProgressiveGiant",
     [] {
       Encoding e;
       e.width = e.height = 16;
       e.scans = OneScanPerCoefficient(3);
       e.scans.resize(4);
       std::vector<uint8_t> j = Encode(e);
       for (size_t i = 2; i + 8 < j.size(); ++i) {
         if (j[i] == 0xFF && j[i + 1] == 0xC2) {
           j[i + 5] = 12000 >> 8, j[i + 6] = 12000 & 0xFF;
           j[i + 7] = 12000 >> 8, j[i + 8] = 12000 & 0xFF;
           return j;
         }
       }
       ADD_FAILURE() << "no progressive frame header";
       return j;
     },
     err::kOutOfMemory},
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

class JpegDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(JpegDamage, LostDataIsAnInvalidPictureAndHostileFilesAreRefusedUnread) {
  const std::vector<uint8_t> bytes = GetParam().make();
  lienzo::testing::TempDir dir;
  for (const std::string& path : {std::string(), dir.File("damaged.jpg")}) {
    SCOPED_TRACE(path.empty() ? "from memory" : "from the file, as shown");
    const Outcome o = Load(bytes, path);
    if (!path.empty() && GetParam().shown == Shown::kAsTheWholeFile) {
      EXPECT_EQ(o.error, 0);
      const std::vector<uint8_t> whole = Progressive();
      const Outcome undamaged = Load(whole, dir.File("whole.jpg"));
      ASSERT_TRUE(undamaged.loaded);
      EXPECT_EQ(o.pixels, undamaged.pixels);
      continue;
    }
    EXPECT_EQ(o.error, GetParam().error);
    EXPECT_EQ(o.loaded, GetParam().error == 0);
  }
  const Outcome ours = Load(bytes);
  Outcome codec;
  {
    const testing::ScopedCodecScanDecoder codecDecoder;
    codec = Load(bytes);
  }
  switch (GetParam().codec) {
    case Codec::kSame:
      EXPECT_EQ(codec.error, ours.error);
      EXPECT_EQ(codec.pixels, ours.pixels);
      break;
    case Codec::kShows:
      EXPECT_EQ(codec.error, 0);
      EXPECT_TRUE(codec.loaded);
      EXPECT_NE(ours.error, 0);
      break;
    case Codec::kShowsOtherPixels:
      EXPECT_EQ(codec.error, 0);
      EXPECT_TRUE(ours.loaded);
      EXPECT_EQ(codec.pixels.size(), ours.pixels.size());
      EXPECT_NE(codec.pixels, ours.pixels);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, JpegDamage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& p) {
                           return p.param.name;
                         });

}  // namespace
}  // namespace lienzo::rt::picture
