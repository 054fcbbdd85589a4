// Between screen-format surfaces the engine moves pixels in tiles (TurnBlt)
// and hands its work bitmap's memory to a destination of exactly its size
// instead of copying it. Neither may change a single byte of what is drawn:
// every transform, at sizes that leave partial tiles, onto every kind of
// destination, gives the bytes the pixel-by-pixel path gives (the unused
// fourth byte included), and the pixel formulas; where the drawing layer
// cannot take the tiles, or a copy fails, the engine behaves as it always did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi_access.h"
#include "tests/support/leak_check.h"
#include "tests/transform/listener.h"
#include "tests/transform/test_surface.h"
#include "transform/clsTrans.h"

namespace lienzo::testing {
namespace {

using gdi::testing::Call;

// Blue, green, red and a fourth byte that is not 0, as a decoded picture
// copied onto a surface may leave it.
uint32_t Pattern(int32_t x, int32_t y) {
  const auto v = static_cast<uint32_t>(x * 2654435761u ^ y * 40503u);
  return v | 0x5A000000u;
}

// The colour of a pixel's bytes, as GetPixel reports it.
gdi::COLORREF Colour(uint32_t bgrx) {
  return gdi::RGB(static_cast<uint8_t>(bgrx >> 16), static_cast<uint8_t>(bgrx >> 8),
                  static_cast<uint8_t>(bgrx));
}

gdi::PixelView ViewOf(gdi::HDC dc) {
  gdi::PixelView view;
  EXPECT_TRUE(gdi::AccessPixels(gdi::GetSelectedBitmap(dc), &view));
  return view;
}

void FillPattern(gdi::HDC dc) {
  const gdi::PixelView v = ViewOf(dc);
  for (int32_t y = 0; y < v.height; ++y) {
    for (int32_t x = 0; x < v.width; ++x) {
      const uint32_t p = Pattern(x, y);
      std::memcpy(v.top + ptrdiff_t{y} * v.stride + ptrdiff_t{x} * 4, &p, 4);
    }
  }
}

std::vector<uint8_t> Bytes(gdi::HDC dc) {
  const gdi::PixelView v = ViewOf(dc);
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < v.height; ++y) {
    const uint8_t* row = v.top + ptrdiff_t{y} * v.stride;
    out.insert(out.end(), row, row + ptrdiff_t{v.width} * v.bitsPixel / 8);
  }
  return out;
}

// The source pixel that transform `t` of a w x h block puts at (x, y).
void SourceOf(rotation t, int32_t w, int32_t h, int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
  *sx = x;
  *sy = y;
  switch (t) {
    case Horizontal_flip:
      *sx = w - 1 - x;
      break;
    case Vertical_flip:
      *sy = h - 1 - y;
      break;
    case rotation_180:
      *sx = w - 1 - x;
      *sy = h - 1 - y;
      break;
    case rotation_90:
      *sx = y;
      *sy = h - 1 - x;
      break;
    case rotation_270:
      *sx = w - 1 - y;
      *sy = x;
      break;
  }
}

enum class Where { ExactSurface, LargerSurface, SourceNamed, LeftZero };

struct Outcome {
  std::vector<uint8_t> source;
  std::vector<uint8_t> destination;  // empty when the result went onto the source
  int32_t destinationWidth = 0;
};

Outcome Transform(rotation t, int16_t w, int16_t h, Where where, bool pixelByPixel,
                  bool finalCopyFails) {
  const bool quarter = IsQuarterTurn(t);
  const int32_t tw = quarter ? h : w;
  const int32_t th = quarter ? w : h;
  TestSurface source(w, h);
  FillPattern(source.dc());
  const bool larger = where == Where::LargerSurface;
  TestSurface other(where == Where::ExactSurface || larger ? tw + (larger ? 3 : 0) : 1,
                    where == Where::ExactSurface || larger ? th + (larger ? 2 : 0) : 1,
                    kBackground);
  const bool toOther = where == Where::ExactSurface || larger;
  RecordingListener listener;
  listener.onSize = [&](int16_t&, int16_t&, int32_t& newDc) {
    if (toOther) newDc = other.dc();
    if (where == Where::SourceNamed) newDc = source.dc();
  };
  // Reading a pixel first leaves the destination in the pixel calls' cache,
  // so a destination whose memory is replaced must not be read through it.
  const gdi::HDC destination = toOther ? other.dc() : source.dc();
  // (A write outside the surface draws nothing and is remembered all the same.)
  (void)gdi::GetPixel(destination, 0, 0);
  gdi::SetPixelV(destination, -1, -1, 0);

  clsTrans trans(&listener);
  if (pixelByPixel) gdi::testing::FailNext(Call::TurnBlt);
  if (finalCopyFails) gdi::testing::FailNext(Call::BitBlt, quarter ? 0 : 1);
  const uint8_t* memoryBefore = ViewOf(destination).top;
  gdi::testing::StartCallLog();
  EXPECT_EQ(trans.TransImage(source.dc(), w, h, t), rt::kTrue);
  const std::vector<gdi::testing::CallRecord> log = gdi::testing::StopCallLog();
  gdi::testing::ClearFailures();
  // The tiles did the turn unless told not to, and a destination of exactly
  // the work bitmap's size took its memory instead of a copy.
  for (const gdi::testing::CallRecord& r : log) {
    if (r.call == Call::TurnBlt) {
      EXPECT_EQ(r.result, pixelByPixel ? 0 : 1);
    }
  }
  EXPECT_EQ(
      std::count_if(log.begin(), log.end(), [](const auto& r) { return r.call == Call::TurnBlt; }),
      1);
  // (A square picture turned onto itself is one too, and so is a mirror onto
  // the source, which copies back its saved copy, taken mirrored, whole:
  // unless told to take the pixels its other way.)
  const bool handedOver =
      !finalCopyFails && ((quarter && (where == Where::ExactSurface || (!toOther && w == h))) ||
                          (!quarter && !toOther && !pixelByPixel));
  EXPECT_EQ(ViewOf(destination).top != memoryBefore, handedOver);

  Outcome out;
  out.source = Bytes(source.dc());
  if (toOther) {
    out.destination = Bytes(other.dc());
    out.destinationWidth = other.width();
  }
  // The pixel calls see what the bytes say.
  const int32_t stride = toOther ? other.width() : w;
  const std::vector<uint8_t>& drawn = toOther ? out.destination : out.source;
  for (int32_t y = 0; y < 2 && y < th; ++y) {
    for (int32_t x = 0; x < 2 && x < tw; ++x) {
      uint32_t p;
      std::memcpy(&p, drawn.data() + (ptrdiff_t{y} * stride + x) * 4, 4);
      EXPECT_EQ(gdi::GetPixel(destination, x, y), Colour(p & 0xFFFFFF));
    }
  }
  return out;
}

struct Size {
  int16_t width;
  int16_t height;
};
// One pixel, less than one block of four, partial tiles of 32 on both sides,
// a picture large enough for the work memory to be reused, one whose turn is
// written past the caches (over 2 MiB, as the tests ask), and one whose
// turned rows are whole 32-byte lines in memory mapped on its own (over
// 4 MiB), which streams blocks of eight.
constexpr Size kSizes[] = {{1, 1}, {3, 2}, {37, 29}, {613, 431}, {1031, 517}, {1032, 1016}};
constexpr rotation kAll[] = {Horizontal_flip, Vertical_flip, rotation_180, rotation_90,
                             rotation_270};
constexpr Where kWheres[] = {Where::ExactSurface, Where::LargerSurface, Where::SourceNamed,
                             Where::LeftZero};

class BlockTurn : public LeakChecked<::testing::TestWithParam<std::tuple<rotation, Where>>> {
 protected:
  // The layer streams only pictures of tens of megabytes; small ones stand
  // in for them here.
  void SetUp() override { gdi::testing::StreamTurnsLargerThan(int64_t{2} << 20); }
  void TearDown() override {
    gdi::testing::LimitTurnBlock(0);
    gdi::testing::StreamTurnsLargerThan(0);
  }
};

TEST_P(BlockTurn, DrawsTheBytesOfThePixelByPixelPathAndOfTheFormulas) {
  const auto [t, where] = GetParam();
  // (Mirrors take rows eight, four or one pixel at a time as the quarter
  // turns take squares.)
  const std::vector<int32_t> sides = gdi::testing::TurnBlockSides();
  for (const Size& s : kSizes) {
    const Outcome pixels = Transform(t, s.width, s.height, where, true, false);
    for (const int32_t side : sides) {
      SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + ", squares of " +
                   std::to_string(side));
      gdi::testing::LimitTurnBlock(side);
      const Outcome tiles = Transform(t, s.width, s.height, where, false, false);
      gdi::testing::LimitTurnBlock(0);
      EXPECT_TRUE(tiles.source == pixels.source) << "the source surfaces differ";
      EXPECT_TRUE(tiles.destination == pixels.destination) << "the destinations differ";

      const bool quarter = IsQuarterTurn(t);
      const int32_t tw = quarter ? s.height : s.width;
      const int32_t th = quarter ? s.width : s.height;
      const bool onSource = tiles.destination.empty();
      const std::vector<uint8_t>& drawn = onSource ? tiles.source : tiles.destination;
      const int32_t stride = onSource ? s.width : tiles.destinationWidth;
      // Onto the source itself a quarter turn is cut to the source's size.
      const int32_t shownWidth = onSource ? std::min<int32_t>(tw, s.width) : tw;
      const int32_t shownHeight = onSource ? std::min<int32_t>(th, s.height) : th;
      int32_t wrong = 0;
      for (int32_t y = 0; y < shownHeight; ++y) {
        for (int32_t x = 0; x < shownWidth; ++x) {
          int32_t sx, sy;
          SourceOf(t, s.width, s.height, x, y, &sx, &sy);
          uint32_t got;
          std::memcpy(&got, drawn.data() + (ptrdiff_t{y} * stride + x) * 4, 4);
          // A quarter turn moves colours through the pixel calls, which drop
          // the fourth byte; block copies keep it.
          const uint32_t want = quarter ? Pattern(sx, sy) & 0xFFFFFF : Pattern(sx, sy);
          if (got != want && wrong++ < 3) {
            ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " not " << want;
          }
        }
      }
    }
  }
}

// (A mirror's failed saving copy is WorkMemory's case.)
class QuarterBlockTurn : public BlockTurn {};

TEST_P(QuarterBlockTurn, AFinalCopyThatFailsDrawsNothingOnEitherPath) {
  const auto [t, where] = GetParam();
  // What the destination held before: the source's pattern, or another
  // surface's fill.
  std::vector<uint8_t> before;
  if (where == Where::ExactSurface || where == Where::LargerSurface) {
    const bool larger = where == Where::LargerSurface;
    const TestSurface fill(29 + (larger ? 3 : 0), 37 + (larger ? 2 : 0), kBackground);
    before = Bytes(fill.dc());
  } else {
    const TestSurface pattern(37, 29);
    FillPattern(pattern.dc());
    before = Bytes(pattern.dc());
  }
  for (const bool pixelByPixel : {false, true}) {
    SCOPED_TRACE(pixelByPixel ? "pixel by pixel" : "tiles");
    const Outcome o = Transform(t, 37, 29, where, pixelByPixel, true);
    EXPECT_TRUE((o.destination.empty() ? o.source : o.destination) == before);
  }
}

// The sizes are read through the caller's variables: a listener that changes
// them changes the stretch of the saved copy. Taken mirrored, the saved copy
// is turned back first, so what is drawn is the pixel calls' result still.
TEST_F(LeakCheckedTest, AMirrorWhoseListenerChangesTheSizesStretchesTheCopyAsSaved) {
  struct Answer {
    int16_t width, height;
  };
  for (const rotation t : {Horizontal_flip, Vertical_flip, rotation_180}) {
    for (const Answer a : {Answer{20, 11}, Answer{37, 29}, Answer{40, 33}, Answer{0, 5}}) {
      SCOPED_TRACE(std::to_string(t) + ": " + std::to_string(a.width) + " x " +
                   std::to_string(a.height));
      std::vector<uint8_t> results[2];
      for (const bool pixelByPixel : {false, true}) {
        TestSurface source(37, 29);
        FillPattern(source.dc());
        int16_t width = 37;
        int16_t height = 29;
        RecordingListener listener;
        listener.onSize = [&](int16_t&, int16_t&, int32_t& newDc) {
          Paint(source.dc(), "uvw|xyz");  // ignored: the saved copy is read
          width = a.width;
          height = a.height;
          newDc = source.dc();
        };
        clsTrans trans(&listener);
        if (pixelByPixel) gdi::testing::FailNext(Call::TurnBlt);
        gdi::testing::StartCallLog();
        EXPECT_EQ(trans.TransImage(source.dc(), width, height, t), rt::kTrue);
        const std::string calls = DescribeCalls(gdi::testing::StopCallLog(), {{source.dc(), "in"}});
        gdi::testing::ClearFailures();
        const bool changed = a.width != 37 || a.height != 29;
        EXPECT_EQ(calls.find("TurnBlt(mem,mem)") != std::string::npos, changed && !pixelByPixel)
            << calls;
        results[pixelByPixel ? 1 : 0] = Bytes(source.dc());
      }
      EXPECT_TRUE(results[0] == results[1]);
    }
  }
}

// A source the tiles cannot take (another pixel format) leaves the turn to
// the pixel calls, with the same result as ever.
TEST_F(LeakCheckedTest, ATurnOfAnotherFormatTakesThePixelCalls) {
  gdi::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(gdi::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 37;
  info.bmiHeader.biHeight = -29;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  const gdi::UniqueBitmap section(
      gdi::CreateDIBSection(0, &info, gdi::DIB_RGB_COLORS, nullptr, 0, 0));
  const gdi::UniqueDc dc(gdi::CreateCompatibleDC(0));
  ASSERT_TRUE(section && dc);
  const gdi::SelectionScope selected(dc.get(), section.get());
  ASSERT_TRUE(selected);
  for (int32_t y = 0; y < 29; ++y) {
    for (int32_t x = 0; x < 37; ++x) {
      gdi::SetPixelV(dc.get(), x, y, Colour(Pattern(x, y) & 0xFFFFFF));
    }
  }
  for (const rotation t : {rotation_90, rotation_270}) {
    SCOPED_TRACE(t);
    TestSurface turned(29, 37);
    RecordingListener listener;
    listener.onSize = [&](int16_t&, int16_t&, int32_t& newDc) { newDc = turned.dc(); };
    clsTrans trans(&listener);
    gdi::testing::StartCallLog();
    ASSERT_EQ(trans.TransImage(dc.get(), 37, 29, t), rt::kTrue);
    const std::string calls = DescribeCalls(gdi::testing::StopCallLog(), {{dc.get(), "in"}});
    EXPECT_NE(calls.find("TurnBlt(mem,in)"), std::string::npos) << calls;
    int32_t wrong = 0;
    for (int32_t y = 0; y < 37; ++y) {
      for (int32_t x = 0; x < 29; ++x) {
        int32_t sx, sy;
        SourceOf(t, 37, 29, x, y, &sx, &sy);
        const gdi::COLORREF want = Colour(Pattern(sx, sy) & 0xFFFFFF);
        if (gdi::GetPixel(turned.dc(), x, y) != want && wrong++ < 3) {
          ADD_FAILURE() << "at " << x << "," << y;
        }
      }
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<rotation, Where>>& param) {
  static const char* const kTrans[] = {"Horizontal", "Vertical", "Half", "Quarter90", "Quarter270"};
  static const char* const kWhere[] = {"ExactSurface", "LargerSurface", "SourceNamed", "LeftZero"};
  return std::string(kTrans[std::get<0>(param.param)]) + "_" +
         kWhere[static_cast<int>(std::get<1>(param.param))];
}

INSTANTIATE_TEST_SUITE_P(AllTransforms, BlockTurn,
                         ::testing::Combine(::testing::ValuesIn(kAll),
                                            ::testing::ValuesIn(kWheres)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(QuarterTurns, QuarterBlockTurn,
                         ::testing::Combine(::testing::Values(rotation_90, rotation_270),
                                            ::testing::ValuesIn(kWheres)),
                         CaseName);

}  // namespace
}  // namespace lienzo::testing
