// Metafiles from outside cost time in proportion to their records, and the
// record count and the object table have documented bounds past which a file
// is refused. The files here are built to be as hostile as those bounds allow;
// each must be parsed (or refused) well within a bound set ten times above
// what a sanitizer build needs, where the quadratic parser took minutes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/gdi/metafile/metafile_ext.h"
#include "platform/gdi/metafile/metafile_formats.h"
#include "tests/support/leak_check.h"
#include "tests/support/metafile_builder.h"

namespace lienzo::gdi {
namespace {

using lienzo::testing::WmfBuilder;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr auto kBound = std::chrono::seconds(30);
constexpr uint32_t kRecordsInAMillion = 1000000;

// `n` records that no player draws (function 0x0001, three words each).
WmfBuilder& Skipped(WmfBuilder& b, size_t n) {
  for (size_t i = 0; i < n; ++i) b.raw(3, 0x0001, {});
  return b;
}

// A million pens in a file that declares no object table and deletes none:
// every pen needs a slot of its own, so it outgrows the largest table there
// can be.
std::vector<uint8_t> PensNeverDeleted() {
  WmfBuilder b;
  for (uint32_t i = 0; i < kRecordsInAMillion; ++i) b.pen();
  return b.bytes(0);
}

// A full table of 65535 pens, then pens deleted from its last slot and made
// again, for a million records in all: each new pen must find the one free
// slot at the end of the table. Then a brush goes into slot 3, the lowest
// free one, and fills a rectangle.
constexpr uint16_t kFullTable = 65535;
std::vector<uint8_t> FullTableChurn() {
  WmfBuilder b;
  for (uint32_t i = 0; i < kFullTable; ++i) b.pen();
  for (uint32_t i = kFullTable; i + 2 <= kRecordsInAMillion; i += 2) b.remove(kFullTable - 1).pen();
  b.remove(3).remove(9).solidBrush(kRed).select(3).rectangle(0, 0, 4, 2);
  return b.bytes(kFullTable);
}

struct LimitCase {
  const char* name;
  std::function<std::vector<uint8_t>()> build;
  bool accepted;
};

const LimitCase kWmfCases[] = {
    {"MillionPensNeverDeleted", PensNeverDeleted, false},
    {"MillionRecordsThroughAFullTable", FullTableChurn, true},
    // The end-of-file record counts among the records.
    {"RecordsUpToTheBound",
     [] {
       WmfBuilder b;
       return Skipped(b, detail::kMaxMetafileRecords - 1).bytes();
     },
     true},
    {"OneRecordPastTheBound",
     [] {
       WmfBuilder b;
       return Skipped(b, detail::kMaxMetafileRecords).bytes();
     },
     false},
};

using WmfLimits = lienzo::testing::LeakChecked<::testing::TestWithParam<LimitCase>>;

TEST_P(WmfLimits, ParsedInLinearTimeOrRefused) {
  const std::vector<uint8_t> bytes = GetParam().build();
  const auto start = std::chrono::steady_clock::now();
  const HMETAFILE wmf = SetMetaFileBitsEx(static_cast<uint32_t>(bytes.size()), bytes.data());
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, kBound) << "parsing " << bytes.size() << " bytes took "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                          << " ms";
  EXPECT_EQ(wmf != 0, GetParam().accepted);
  if (wmf != 0) DeleteMetaFile(wmf);
}

INSTANTIATE_TEST_SUITE_P(Hostile, WmfLimits, ::testing::ValuesIn(kWmfCases),
                         [](const ::testing::TestParamInfo<LimitCase>& p) { return p.param.name; });

TEST(WmfObjectTable, ANewObjectTakesTheLowestFreeSlot) {
  // After the churn above, slots 3 and 9 are freed; the brush must land in 3,
  // which the file then selects: the rectangle is drawn red.
  const std::vector<uint8_t> bytes = FullTableChurn();
  const HMETAFILE wmf = SetMetaFileBitsEx(static_cast<uint32_t>(bytes.size()), bytes.data());
  ASSERT_NE(wmf, 0);
  RECT drawn{};
  ASSERT_TRUE(GetMetaFileDrawnBounds(wmf, &drawn));
  EXPECT_EQ(drawn.left, 0);
  EXPECT_EQ(drawn.top, 0);
  EXPECT_EQ(drawn.right, 3);
  EXPECT_EQ(drawn.bottom, 1);
  DeleteMetaFile(wmf);
}

// An enhanced metafile: a header and `records` records that are skipped,
// then the end-of-file record.
std::vector<uint8_t> EmfWithRecords(size_t records) {
  std::vector<uint8_t> out;
  auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  u32(1), u32(88);
  for (int i = 0; i < 4; ++i) u32(0);  // bounds
  for (int i = 0; i < 4; ++i) u32(0);  // frame
  u32(0x464D4520), u32(0x10000);
  u32(0), u32(0);  // bytes and records, patched below
  u32(1), u32(0), u32(0), u32(0);
  u32(1920), u32(1080), u32(508), u32(286);
  for (size_t i = 0; i < records; ++i) u32(0x7F), u32(8);
  u32(14), u32(20), u32(0), u32(16), u32(20);
  const auto bytes = static_cast<uint32_t>(out.size());
  std::memcpy(out.data() + 48, &bytes, 4);
  return out;
}

TEST(EmfLimits, RecordCountIsBounded) {
  // The header and the end-of-file record count among the records.
  const struct {
    size_t skipped;
    bool accepted;
  } cases[] = {{detail::kMaxMetafileRecords - 2, true}, {detail::kMaxMetafileRecords - 1, false}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = EmfWithRecords(c.skipped);
    const auto start = std::chrono::steady_clock::now();
    const HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<uint32_t>(bytes.size()), bytes.data());
    EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
    EXPECT_EQ(emf != 0, c.accepted) << c.skipped << " records between header and end";
    if (emf != 0) DeleteEnhMetaFile(emf);
  }
  EXPECT_EQ(testing::LiveObjectsTotal(), 0);
}

}  // namespace
}  // namespace lienzo::gdi
