// The engine's work bitmap is not cleared before use: its memory may come
// back from an earlier picture of about the same size. Whatever that memory
// held must never show: every transform, at odd sizes large enough for the
// memory to be reused, draws exactly what it drew from a cleared bitmap,
// including where the requested block reaches past the source (black for a
// mirror's unsaved part, white for a quarter turn's unreadable pixels) and
// where the saving copy fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/leak_check.h"
#include "tests/transform/listener.h"
#include "tests/transform/test_surface.h"
#include "transform/clsTrans.h"

namespace lienzo::testing {
namespace {

using gdi::COLORREF;

// Large enough (over 1 MiB of pixels) for the drawing layer to reuse a
// released block for the next bitmap of about this size.
constexpr int32_t kWidth = 613;
constexpr int32_t kHeight = 431;
constexpr COLORREF kLeftOver = gdi::RGB(250, 7, 99);
constexpr COLORREF kBlack = gdi::RGB(0, 0, 0);
constexpr COLORREF kUnreadable = gdi::RGB(255, 255, 255);  // a failed read, written back

COLORREF Picture(int32_t x, int32_t y) {
  return gdi::RGB(static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y));
}

enum class Request { Exact, PastTheSource, SaveFails };

struct Case {
  rotation trans;
  Request request;
};

// The source surface after a transform of the top-left w x h block onto itself.
COLORREF Expected(const Case& c, int32_t w, int32_t h, int32_t x, int32_t y) {
  if (c.request == Request::SaveFails) {
    // A quarter turn's only block copy is the final one: nothing is drawn.
    if (IsQuarterTurn(c.trans)) return Picture(x, y);
    return x < w && y < h ? kBlack : Picture(x, y);
  }
  const bool turned = IsQuarterTurn(c.trans);
  const int32_t outW = turned ? h : w;
  const int32_t outH = turned ? w : h;
  if (x >= outW || y >= outH) return Picture(x, y);
  // The source pixel that lands on (x, y).
  int32_t sx = x;
  int32_t sy = y;
  switch (c.trans) {
    case Horizontal_flip:
      sx = w - 1 - x;
      break;
    case Vertical_flip:
      sy = h - 1 - y;
      break;
    case rotation_180:
      sx = w - 1 - x;
      sy = h - 1 - y;
      break;
    case rotation_90:
      sx = y;
      sy = h - 1 - x;
      break;
    case rotation_270:
      sx = w - 1 - y;
      sy = x;
      break;
  }
  if (sx < kWidth && sy < kHeight) return Picture(sx, sy);
  return turned ? kUnreadable : kBlack;
}

// Leaves two released blocks of about the work bitmap's size holding kLeftOver.
void LeaveUsedMemory(int32_t w, int32_t h) {
  TestSurface a(w, h, kLeftOver);
  TestSurface b(h, w, kLeftOver);
  ASSERT_TRUE(a.ok() && b.ok());
}

class WorkMemory : public LeakChecked<::testing::TestWithParam<Case>> {};

TEST_P(WorkMemory, LeavesNoTraceOfAnEarlierPicture) {
  const Case c = GetParam();
  TestSurface source(kWidth, kHeight);
  ASSERT_TRUE(source.ok());
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) gdi::SetPixelV(source.dc(), x, y, Picture(x, y));
  }
  const bool past = c.request == Request::PastTheSource;
  const int16_t w = past ? kWidth + 6 : kWidth;
  const int16_t h = past ? kHeight + 5 : kHeight;
  LeaveUsedMemory(IsQuarterTurn(c.trans) ? h : w, IsQuarterTurn(c.trans) ? w : h);

  RecordingListener listener;
  clsTrans trans(&listener);
  if (c.request == Request::SaveFails) {
    // The saved copy is taken mirrored in tiles where it can be, and with a
    // block copy where not: both fail.
    gdi::testing::FailNext(gdi::testing::Call::TurnBlt);
    gdi::testing::FailNext(gdi::testing::Call::BitBlt);
  }
  ASSERT_EQ(trans.TransImage(source.dc(), w, h, c.trans), rt::kTrue);
  gdi::testing::ClearFailures();

  int32_t wrong = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const COLORREF want = Expected(c, w, h, x, y);
      const COLORREF got = gdi::GetPixel(source.dc(), x, y);
      if (got != want && wrong++ < 3) {
        ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " instead of "
                      << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  static const char* const kTrans[] = {"Horizontal", "Vertical", "Half", "Quarter90", "Quarter270"};
  static const char* const kRequest[] = {"Exact", "PastTheSource", "SaveFails"};
  return std::string(kTrans[param.param.trans]) + "_" +
         kRequest[static_cast<int>(param.param.request)];
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (rotation r : {Horizontal_flip, Vertical_flip, rotation_180, rotation_90, rotation_270}) {
    for (Request q : {Request::Exact, Request::PastTheSource, Request::SaveFails}) {
      cases.push_back({r, q});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllTransforms, WorkMemory, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace lienzo::testing
