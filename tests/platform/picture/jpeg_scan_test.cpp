// The loader's own decoder of a sequential JPEG's Huffman data against the
// codec's: the same bytes decoded both ways must give the same picture, pixel
// for pixel, and a damaged file the same outcome (the same error, or the same
// pixels). The files are made here by libjpeg across the layouts a scan can
// have (subsampled, grey, four components), restart intervals, qualities up to
// 100 (long codes, large magnitudes) and optimized tables, then cut,
// overwritten, given stray markers, wrong restarts, fill bytes and garbage.
// Each is loaded from memory and from a file read in pieces as it is decoded,
// and a few at a smaller scale for a shown size.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/gdi/gdi_access.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/picture/jpeg_testing.h"
#include "platform/runtime/picture/load_picture.h"
#include "tests/platform/picture/libjpeg_encoder.h"
#include "tests/platform/picture/load_outcome.h"
#include "tests/support/temp_dir.h"

namespace lienzo::rt::picture {
namespace {

using Bytes = std::vector<uint8_t>;

enum class Colour { kGrey, kYcc, kCmyk, kYcck };

// How a scan is laid out: the colour and the sampling of the first component
// (of the first and the last for YCCK); the others are 1 x 1.
struct Layout {
  const char* name;
  Colour colour;
  int h;
  int v;
};

const Layout kLayouts[] = {
    {"Ycc420", Colour::kYcc, 2, 2},   {"Ycc422", Colour::kYcc, 2, 1},
    {"Ycc440", Colour::kYcc, 1, 2},   {"Ycc444", Colour::kYcc, 1, 1},
    {"Ycc411", Colour::kYcc, 4, 1},   {"Grey", Colour::kGrey, 1, 1},
    {"Cmyk444", Colour::kCmyk, 1, 1}, {"Ycck420", Colour::kYcck, 2, 2},
};

// The restart interval: in MCUs, or in MCU rows.
struct Restart {
  const char* name;
  int mcus;
  int rows;
};

const Restart kRestarts[] = {
    {"NoRestarts", 0, 0},
    {"RestartEachMcu", 1, 0},
    {"RestartEvery5Mcus", 5, 0},
    {"RestartEachRow", 0, 1},
};

struct Size {
  int width;
  int height;
};

const Size kSizes[] = {{1, 1}, {17, 9}, {333, 257}, {1000, 3}};
const int kQualities[] = {50, 95, 100};

struct Encoding {
  Layout layout;
  Restart restart;
  Size size;
  int quality;
  bool optimize;
};

std::ostream& operator<<(std::ostream& os, const Encoding& e) {
  return os << e.layout.name << " " << e.restart.name << " " << e.size.width << "x" << e.size.height
            << " quality " << e.quality << (e.optimize ? " optimized" : "");
}

uint32_t Next(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 8;
}

// Each 8 x 8 square of the picture one of: flat, a gradient, noise, an edge,
// or a few dots on flat ground (long zero runs). So every kind of block is
// coded, from a lone DC to 63 coefficients of full magnitude.
std::vector<uint8_t> Samples(int width, int height, int components) {
  std::vector<uint8_t> samples(static_cast<size_t>(width) * height * components);
  uint32_t seed = 2024;
  const int across = (width + 7) / 8;
  std::vector<uint32_t> kinds(static_cast<size_t>(across) * ((height + 7) / 8));
  for (uint32_t& k : kinds) k = Next(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t kind = kinds[static_cast<size_t>(y / 8) * across + x / 8];
      for (int c = 0; c < components; ++c) {
        const uint32_t base = (kind >> (4 * c)) & 255;
        uint32_t v = base;
        switch ((kind >> 20) % 5) {
          case 0:
            break;
          case 1:
            v = base + 9 * (x % 8) + 5 * (y % 8);
            break;
          case 2:
            v = Next(seed);
            break;
          case 3:
            v = (x % 8) < (y % 8) ? 10 : 245;
            break;
          default:
            v = (Next(seed) % 13) == 0 ? 255 - base : base;
            break;
        }
        samples[(static_cast<size_t>(y) * width + x) * components + c] = static_cast<uint8_t>(v);
      }
    }
  }
  return samples;
}

Bytes Encode(const Encoding& e) {
  const Colour colour = e.layout.colour;
  const int components = colour == Colour::kGrey ? 1 : colour == Colour::kYcc ? 3 : 4;
  // The first component sampled as the layout says (and the last of YCCK),
  // the others 1 x 1.
  std::vector<int> h(static_cast<size_t>(components), 1);
  std::vector<int> v(static_cast<size_t>(components), 1);
  h.front() = e.layout.h;
  v.front() = e.layout.v;
  if (colour == Colour::kYcck) {
    h.back() = e.layout.h;
    v.back() = e.layout.v;
  }
  LibjpegEncoding l;
  l.width = e.size.width;
  l.height = e.size.height;
  l.components = components;
  if (colour == Colour::kYcck) l.stored = JCS_YCCK;
  l.quality = e.quality;
  l.optimize = e.optimize;
  l.restartMcus = static_cast<unsigned int>(e.restart.mcus);
  l.restartRows = e.restart.rows;
  l.hSampling = h;
  l.vSampling = v;
  return EncodeWithLibjpeg(l, Samples(e.size.width, e.size.height, components));
}

// The entropy-coded data: from the end of the scan header to the end marker.
struct Entropy {
  size_t start = 0;
  size_t end = 0;
  std::vector<size_t> restarts;  // where each restart marker is
};

Entropy FindEntropy(const Bytes& jpeg) {
  Entropy e;
  for (size_t i = 2; i + 3 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
      e.start = i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
      break;
    }
  }
  e.end = jpeg.size() - 2;
  EXPECT_NE(e.start, 0u) << "no start of scan";
  EXPECT_EQ(jpeg[e.end], 0xFF);
  EXPECT_EQ(jpeg[e.end + 1], 0xD9);
  for (size_t i = e.start; i + 1 < e.end; ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) e.restarts.push_back(i);
  }
  return e;
}

struct Damage {
  std::string name;
  Bytes bytes;
  bool overwritten = false;  // bytes inside the data replaced
};

Bytes Inserted(Bytes j, size_t at, const Bytes& what) {
  j.insert(j.begin() + static_cast<ptrdiff_t>(at), what.begin(), what.end());
  return j;
}

// Every damage of `jpeg` that the two decoders must agree on.
std::vector<Damage> Damages(const Bytes& jpeg) {
  const Entropy e = FindEntropy(jpeg);
  const size_t length = e.end - e.start;
  std::vector<Damage> out;
  const auto add = [&](std::string name, Bytes bytes, bool overwritten = false) {
    out.push_back({std::move(name), std::move(bytes), overwritten});
  };

  // Cut inside the data (or just before the end marker), as it is and with
  // an end marker appended.
  const size_t cuts[] = {0,          1,          2,          3,          length / 7, length / 3,
                         length / 2, length - 9, length - 2, length - 1, length};
  for (const size_t cut : cuts) {
    if (cut > length) continue;
    Bytes j(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(e.start + cut));
    add("cut at " + std::to_string(cut), j);
    j.push_back(0xFF);
    j.push_back(0xD9);
    add("cut at " + std::to_string(cut) + ", end marker appended", j);
  }

  // One byte (or a pair: a stray marker) overwritten at points across the
  // data, and at random ones.
  std::vector<size_t> points;
  for (size_t i = 0; i <= 8; ++i) points.push_back(e.start + length * i / 9);
  points.push_back(e.end - 1);
  uint32_t seed = static_cast<uint32_t>(jpeg.size());
  for (int i = 0; i < 4; ++i) points.push_back(e.start + Next(seed) % length);
  const Bytes kPatterns[] = {{0x00},       {0xFF},       {0x7F},       {0xFF, 0x00},
                             {0xFF, 0xD5}, {0xFF, 0xE1}, {0xFF, 0xFF}, {0xFF, 0xD9}};
  for (const size_t at : points) {
    for (const Bytes& p : kPatterns) {
      Bytes j = jpeg;
      for (size_t k = 0; k < p.size() && at + k < e.end; ++k) j[at + k] = p[k];
      std::string name = "at " + std::to_string(at - e.start) + ":";
      for (const uint8_t b : p) name += " " + std::to_string(b);
      add(name, j, true);
    }
    Bytes flipped = jpeg;
    flipped[at] ^= static_cast<uint8_t>(1u << (Next(seed) % 8));
    if (flipped[at] != 0xFF && jpeg[at] != 0xFF)
      add("bit flipped at " + std::to_string(at - e.start), flipped, true);
  }

  // Restart markers out of order, missing, doubled, behind fill bytes or
  // garbage.
  if (!e.restarts.empty()) {
    const size_t picks[] = {e.restarts.front(), e.restarts[e.restarts.size() / 2],
                            e.restarts.back()};
    for (const size_t at : picks) {
      const std::string where = " restart at " + std::to_string(at - e.start);
      for (const int skip : {1, 2, 7}) {
        Bytes j = jpeg;
        j[at + 1] = static_cast<uint8_t>(0xD0 + ((j[at + 1] - 0xD0 + skip) & 7));
        add("numbered +" + std::to_string(skip) + where, j);
      }
      Bytes missing = jpeg;
      missing.erase(missing.begin() + static_cast<ptrdiff_t>(at),
                    missing.begin() + static_cast<ptrdiff_t>(at) + 2);
      add("missing" + where, missing);
      add("doubled" + where, Inserted(jpeg, at, {jpeg[at], jpeg[at + 1]}));
      add("fill before" + where, Inserted(jpeg, at, {0xFF, 0xFF, 0xFF}));
      add("garbage before" + where, Inserted(jpeg, at, {0x12, 0x34, 0x56}));
      add("stuffed FF before" + where, Inserted(jpeg, at, {0xFF, 0x00}));
    }
  }

  // Fill bytes, garbage or a stray restart between the data and the end
  // marker.
  for (const size_t n : {1, 7, 64}) {
    add(std::to_string(n) + " fill bytes before the end", Inserted(jpeg, e.end, Bytes(n, 0xFF)));
  }
  const Bytes kGarbage[] = {{0x00},
                            {0x12, 0x34, 0x56},
                            Bytes(9, 0x55),
                            {0xFF, 0x00},
                            {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00},
                            {0xFF, 0xD0},
                            Bytes(100, 0xA7)};
  for (const Bytes& g : kGarbage) {
    add(std::to_string(g.size()) + " bytes of garbage from " + std::to_string(g[0]) +
            " before the end",
        Inserted(jpeg, e.end, g));
  }
  return out;
}

// What a load gave: the error, or the picture's pixels.
using Outcome = LoadOutcome;

// The ways the loader is asked for a file: from memory, from the file read in
// pieces (at its own size), and for a smaller shown size.
struct Ways {
  Outcome memory;
  Outcome file;
  std::vector<Outcome> shrunk;
  bool operator==(const Ways&) const = default;
};

Ways LoadAll(const Bytes& bytes, const std::string& path, Size size,
             const std::vector<Size>& shown) {
  lienzo::testing::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
  Ways w;
  w.memory =
      OutcomeOf([&] { return LoadPicture(PictureSource::Memory(bytes.data(), bytes.size())); });
  w.file = OutcomeOf([&] { return LoadPicture(path, {size.width, size.height, true}); });
  for (const Size s : shown) {
    w.shrunk.push_back(OutcomeOf([&] { return LoadPicture(path, {s.width, s.height}); }));
    w.shrunk.push_back(OutcomeOf([&] { return LoadPicture(path, {s.width, s.height, true}); }));
  }
  return w;
}

struct BothWays {
  Ways ours;
  Ways codec;
  // Ours on several cores (the entropy data split into segments, the rows
  // decoded in bands of one iMCU row): always exactly what ours gives on one,
  // whether the bands are made from the coefficients the segments' workers
  // kept, or decode the entropy data again.
  Ways parallel;
  Ways twoPasses;
  // Whether the kept coefficients made every load of `parallel` that gave a
  // picture.
  bool keptEach = false;
};

// Loads on several cores, from the kept coefficients and decoding twice.
void LoadParallel(BothWays& both, const Bytes& bytes, const std::string& path, Size size,
                  const std::vector<Size>& shown);

// The workers the parallel decode is forced to: more segments than a small
// file has MCUs, and an odd count so segments start at odd bytes.
constexpr int32_t kWorkers = 5;

// Both decoders on the same bytes, ours on one core and on several.
BothWays DecodeBothWays(const Bytes& bytes, const std::string& path, Size size,
                        const std::vector<Size>& shown) {
  BothWays both;
  both.ours = LoadAll(bytes, path, size, shown);
  LoadParallel(both, bytes, path, size, shown);
  const testing::ScopedCodecScanDecoder codecDecoder;
  both.codec = LoadAll(bytes, path, size, shown);
  return both;
}

void LoadParallel(BothWays& both, const Bytes& bytes, const std::string& path, Size size,
                  const std::vector<Size>& shown) {
  const testing::ScopedJpegThreads threads(kWorkers);
  const int64_t kept = testing::KeptCoefficientScans();
  both.parallel = LoadAll(bytes, path, size, shown);
  int64_t pictures = 0;
  for (const Outcome* o : {&both.parallel.memory, &both.parallel.file}) pictures += o->error == 0;
  for (const Outcome& o : both.parallel.shrunk) pictures += o.error == 0;
  both.keptEach = testing::KeptCoefficientScans() - kept == pictures;
  const testing::ScopedJpegTwoPasses twoPasses;
  both.twoPasses = LoadAll(bytes, path, size, shown);
}

bool ExpectParallelSame(const BothWays& both) {
  for (const auto& [ways, how] : {std::pair{&both.parallel, "from kept coefficients"},
                                  std::pair{&both.twoPasses, "decoding twice"}}) {
    EXPECT_EQ(ways->memory, both.ours.memory) << "on several cores " << how << ", from memory";
    EXPECT_EQ(ways->file, both.ours.file) << "on several cores " << how << ", from the file";
    EXPECT_EQ(ways->shrunk, both.ours.shrunk) << "on several cores " << how << ", shrunk";
  }
  return both.parallel == both.ours && both.twoPasses == both.ours;
}

// True when they agree.
bool ExpectSame(const BothWays& both) {
  EXPECT_EQ(both.ours.memory, both.codec.memory) << "from memory";
  EXPECT_EQ(both.ours.file, both.codec.file) << "from the file";
  EXPECT_EQ(both.ours.shrunk, both.codec.shrunk) << "shrunk for a shown size";
  return ExpectParallelSame(both) && both.ours == both.codec;
}

// The same, except that ours may refuse (481) where the codec made a picture.
bool ExpectSameOrRefused(const Outcome& ours, const Outcome& codec) {
  if (ours.error == err::kInvalidPicture && codec.error == 0) return true;
  EXPECT_EQ(ours, codec);
  return ours == codec;
}

bool ExpectSameOrRefused(const BothWays& both) {
  bool same = ExpectParallelSame(both);
  same = ExpectSameOrRefused(both.ours.memory, both.codec.memory) && same;
  same = ExpectSameOrRefused(both.ours.file, both.codec.file) && same;
  EXPECT_EQ(both.ours.shrunk.size(), both.codec.shrunk.size());
  for (size_t i = 0; i < both.ours.shrunk.size() && i < both.codec.shrunk.size(); ++i)
    same = ExpectSameOrRefused(both.ours.shrunk[i], both.codec.shrunk[i]) && same;
  return same;
}

// Two or more 0xFF bytes and then 0x00 in the data (the codec's careful path
// takes them for one 0xFF byte, its fast path for a marker).
bool HasFillBeforeAZero(const Bytes& jpeg) {
  const Entropy e = FindEntropy(jpeg);
  for (size_t i = e.start; i + 2 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xFF) continue;
    size_t k = i + 1;
    while (k < jpeg.size() && jpeg[k] == 0xFF) ++k;
    if (k < jpeg.size() && jpeg[k] == 0x00) return true;
    i = k;
  }
  return false;
}

// Shown sizes that take the 1/8, 1/4 and 1/2 scales of the larger files.
std::vector<Size> ShownSizes(Size size) {
  if (size.width < 100 || size.height < 100) return {};
  return {{size.width / 20, size.height / 20},
          {size.width / 11, size.height / 11},
          {size.width / 5, size.height / 5}};
}

struct ScanCase {
  Layout layout;
  Restart restart;
};

void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << c.layout.name << "_" << c.restart.name;
}

std::vector<ScanCase> AllCases() {
  std::vector<ScanCase> cases;
  for (const Layout& l : kLayouts) {
    for (const Restart& r : kRestarts) cases.push_back({l, r});
  }
  return cases;
}

class JpegScan : public ::testing::TestWithParam<ScanCase> {
 protected:
  std::vector<Encoding> Encodings() const {
    std::vector<Encoding> all;
    for (const Size s : kSizes) {
      for (const int q : kQualities) {
        for (const bool optimize : {false, true}) {
          all.push_back({GetParam().layout, GetParam().restart, s, q, optimize});
        }
      }
    }
    return all;
  }
  lienzo::testing::TempDir dir_;
};

// Every file of the layout and restart interval, at every size, quality and
// kind of table: the same picture both ways, and a whole one.
TEST_P(JpegScan, GivesTheCodecsPicture) {
  const int32_t before = gdi::testing::LiveObjectsTotal();
  for (const Encoding& e : Encodings()) {
    SCOPED_TRACE(::testing::Message() << e);
    const Bytes jpeg = Encode(e);
    const BothWays both = DecodeBothWays(jpeg, dir_.File("whole.jpg"), e.size, ShownSizes(e.size));
    ExpectSame(both);
    // Clean data: every picture on several cores came from what the
    // segments' workers kept.
    EXPECT_TRUE(both.keptEach);
    const Ways& ours = both.ours;
    EXPECT_EQ(ours.memory.error, 0);
    EXPECT_EQ(ours.memory.width, e.size.width);
    EXPECT_EQ(ours.memory.height, e.size.height);
    EXPECT_EQ(ours.file, ours.memory);
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), before);
}

// Damaged files of the layout and restart interval: the same error, or the
// same pixels, both ways. The first few disagreements are named.
//
// Ours decodes as the codec's careful path does. Through a file without
// restart intervals the codec takes a faster path wherever enough of the
// file is buffered, and that path parts from the careful one on damage inside
// the data: a bit pattern that is no code becomes a zero without the codec's
// warning (ours warns, so the loader refuses the file), and a run of 0xFF
// bytes before a 0x00 leaves coefficients of its abandoned attempt in the
// block. There, ours may refuse what the codec shows, and files with such a
// run are left out; everywhere else the outcomes are the same.
TEST_P(JpegScan, FailsOrShowsAsTheCodecOnDamage) {
  const int32_t before = gdi::testing::LiveObjectsTotal();
  // A file of many MCU rows at a low quality with the standard tables, and
  // one of a single MCU row at the highest quality with optimized ones (long
  // codes, large magnitudes). The shrunk loads take the same decoder, which
  // the whole files above hold at every scale.
  const Encoding files[] = {{GetParam().layout, GetParam().restart, {333, 257}, 50, false},
                            {GetParam().layout, GetParam().restart, {1000, 3}, 100, true}};
  for (const Encoding& e : files) {
    SCOPED_TRACE(::testing::Message() << e);
    const Bytes jpeg = Encode(e);
    const std::vector<Size> shown;
    const bool restarts = e.restart.mcus != 0 || e.restart.rows != 0;
    int differences = 0;
    for (const Damage& d : Damages(jpeg)) {
      SCOPED_TRACE(d.name);
      const bool fastPathDiffers = !restarts && d.overwritten;
      if (fastPathDiffers && HasFillBeforeAZero(d.bytes)) {
        // Still the same on one core and on several.
        BothWays both;
        both.ours = LoadAll(d.bytes, dir_.File("damaged.jpg"), e.size, shown);
        LoadParallel(both, d.bytes, dir_.File("damaged.jpg"), e.size, shown);
        if (!ExpectParallelSame(both) && ++differences >= 3) break;
        continue;
      }
      const BothWays both = DecodeBothWays(d.bytes, dir_.File("damaged.jpg"), e.size, shown);
      const bool same = fastPathDiffers ? ExpectSameOrRefused(both) : ExpectSame(both);
      if (!same && ++differences >= 3) break;
    }
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), before);
}

// The self-check before our decoder's first scan: when it fails (a codec
// release whose modules part from ours), every scan is left to the codec's
// own decoder, the pictures are the codec's, and stderr says so once.
struct SelfCheckCase {
  const char* name;
  bool fail;
  int messages;
  bool ours;  // our decoder takes the scans
};

const SelfCheckCase kSelfChecks[] = {
    {"Passing", false, 0, true},
    {"Failing", true, 1, false},
};

class JpegScanSelfCheck : public ::testing::TestWithParam<SelfCheckCase> {};

TEST_P(JpegScanSelfCheck, DecidesWhichDecoderTakesTheScans) {
  const SelfCheckCase& c = GetParam();
  const Encoding e{kLayouts[0], kRestarts[2], {333, 257}, 95, false};
  const Bytes jpeg = Encode(e);
  const auto load = [&] { return LoadPicture(PictureSource::Memory(jpeg.data(), jpeg.size())); };
  Outcome codec;
  {
    const testing::ScopedCodecScanDecoder codecDecoder;
    codec = OutcomeOf(load);
  }
  ASSERT_EQ(codec.error, 0);

  const bool previous = testing::FailScanSelfCheck(c.fail);
  const int64_t before = testing::OwnScanDecoderScans();
  ::testing::internal::CaptureStderr();
  const Outcome first = OutcomeOf(load);
  const Outcome second = OutcomeOf(load);
  const std::string said = ::testing::internal::GetCapturedStderr();
  const int64_t taken = testing::OwnScanDecoderScans() - before;
  testing::FailScanSelfCheck(previous);

  EXPECT_EQ(first, codec);
  EXPECT_EQ(second, codec);
  EXPECT_EQ(taken, c.ours ? 2 : 0);
  int messages = 0;
  for (size_t at = said.find("Lienzo's own scan decoder"); at != std::string::npos;
       at = said.find("Lienzo's own scan decoder", at + 1))
    ++messages;
  EXPECT_EQ(messages, c.messages) << said;
  EXPECT_EQ(said.find('\n') == std::string::npos, c.messages == 0) << said;
}

INSTANTIATE_TEST_SUITE_P(Cases, JpegScanSelfCheck, ::testing::ValuesIn(kSelfChecks),
                         [](const ::testing::TestParamInfo<SelfCheckCase>& p) {
                           return p.param.name;
                         });

// Files whose markers before the scan take more than the first bytes read on
// several cores (application segments of hundreds of KiB), or stand behind
// fill bytes: the same picture as on one core, from memory and from the file
// read a wave at a time.
TEST(JpegScanHeader, LongOrFilledMarkersBeforeTheScanGiveTheSamePicture) {
  lienzo::testing::TempDir dir;
  const Encoding e{kLayouts[0], kRestarts[0], {333, 257}, 95, false};
  const Bytes jpeg = Encode(e);
  Bytes segment = {0xFF, 0xEF, 0xFF, 0xFF};  // APP15 of the longest length
  segment.resize(2 + 0xFFFF, 0x41);
  struct Header {
    const char* name;
    int segments;  // of APP15 after the SOI
    bool fill;     // fill bytes before the SOF
  } const kHeaders[] = {{"one long segment", 1, false},
                        {"420 KiB of segments", 7, false},
                        {"fill bytes", 0, true},
                        {"both", 5, true}};
  for (const Header& h : kHeaders) {
    SCOPED_TRACE(h.name);
    Bytes file = jpeg;
    if (h.fill) {
      size_t sof = 2;
      while (sof + 1 < file.size() && !(file[sof] == 0xFF && file[sof + 1] == 0xC0)) ++sof;
      file = Inserted(file, sof, {0xFF, 0xFF, 0xFF});
    }
    for (int k = 0; k < h.segments; ++k) file = Inserted(file, 2, segment);
    const BothWays both = DecodeBothWays(file, dir.File("long.jpg"), e.size, ShownSizes(e.size));
    ExpectSame(both);
    EXPECT_EQ(both.ours.memory.error, 0);
    // From the file (as large as this, read a wave at a time wherever the
    // machine has the cores) as from memory.
    EXPECT_EQ(both.ours.file, both.ours.memory);
    EXPECT_TRUE(both.keptEach);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, JpegScan, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<ScanCase>& p) {
                           return std::string(p.param.layout.name) + "_" + p.param.restart.name;
                         });

}  // namespace
}  // namespace lienzo::rt::picture
