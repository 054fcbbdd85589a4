// The streamed area average against the StretchBlt it stands in for: fed the
// rows of a picture one at a time, in either order, it must write exactly the
// pixels a HALFTONE StretchBlt of the whole picture gives, fourth byte
// included, over shrinks, one-sided shrinks, enlarging sides, one-pixel
// targets and the long sides whose weights are rescaled; and fed in bands of
// rows from several threads at once, the same pixels.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "gdi_test_support.h"
#include "platform/gdi/area_averager.h"

namespace lienzo::gdi::test {
namespace {

class AreaAveragerTest : public GdiTest {};

struct AverageCase {
  int32_t sw, sh, dw, dh;
};

std::vector<uint8_t> Pixels(const Canvas& c, int32_t w, int32_t h) {
  PixelView v;
  std::vector<uint8_t> out;
  if (!AccessPixels(c.bmp(), &v)) return out;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = v.top + static_cast<ptrdiff_t>(v.stride) * y;
    out.insert(out.end(), row, row + 4 * static_cast<ptrdiff_t>(w));
  }
  return out;
}

TEST_F(AreaAveragerTest, WritesExactlyWhatHalftoneStretchBltGives) {
  const AverageCase cases[] = {{17, 13, 5, 4},        {16, 16, 4, 4},  {40, 9, 40, 2},
                               {9, 40, 2, 40},        {23, 31, 1, 1},  {5, 30, 12, 7},
                               {2503, 6, 3, 2},       {7, 2503, 2, 3}, {333, 257, 333, 255},
                               {1000, 700, 333, 255}, {6, 4, 3, 9},    {3, 5, 8, 13}};
  for (const AverageCase& c : cases) {
    for (const auto order : {AreaAverager::Order::kTopDown, AreaAverager::Order::kBottomUp}) {
      SCOPED_TRACE(::testing::Message()
                   << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh
                   << (order == AreaAverager::Order::kTopDown ? " top down" : " bottom up"));
      // The source, fourth byte and all, as a top-down 32-bit section.
      BITMAPINFO info = SectionInfo(c.sw, -c.sh, 32);
      Canvas src = Canvas::Section(info);
      ASSERT_TRUE(src.ok());
      PixelView sv;
      ASSERT_TRUE(AccessPixels(src.bmp(), &sv));
      uint32_t state = static_cast<uint32_t>(c.sw * 7919 + c.sh);
      for (int32_t y = 0; y < c.sh; ++y) {
        uint8_t* row = sv.top + static_cast<ptrdiff_t>(sv.stride) * y;
        for (int32_t i = 0; i < 4 * c.sw; ++i) {
          state = state * 1664525u + 1013904223u;
          row[i] = static_cast<uint8_t>(state >> 24);
        }
      }

      Canvas exact = Canvas::Screen(c.dw, c.dh);
      SetStretchBltMode(exact.dc(), HALFTONE);
      ASSERT_EQ(StretchBlt(exact.dc(), 0, 0, c.dw, c.dh, src.dc(), 0, 0, c.sw, c.sh, SRCCOPY), 1);

      // The target bottom-up, as the control's own copies are.
      Canvas streamed = Canvas::Section(SectionInfo(c.dw, c.dh, 32));
      PixelView tv;
      ASSERT_TRUE(AccessPixels(streamed.bmp(), &tv));
      const auto averager = AreaAverager::Create(c.sw, c.sh, tv, order);
      ASSERT_TRUE(averager);
      const bool topDown = order == AreaAverager::Order::kTopDown;
      for (int32_t k = 0; k < c.sh; ++k) {
        EXPECT_FALSE(averager->done());
        const int32_t y = topDown ? k : c.sh - 1 - k;
        averager->AddRow(sv.top + static_cast<ptrdiff_t>(sv.stride) * y);
      }
      EXPECT_TRUE(averager->done());
      EXPECT_EQ(Pixels(streamed, c.dw, c.dh), Pixels(exact, c.dw, c.dh));

      // In bands of rows from three threads at once, the last band first:
      // the rows that straddle bands are made from the sums each brought.
      for (const int32_t band : {1, 2, 3, 7, c.sh}) {
        SCOPED_TRACE(::testing::Message() << "bands of " << band << " rows");
        Canvas banded = Canvas::Section(SectionInfo(c.dw, c.dh, 32));
        PixelView bv;
        ASSERT_TRUE(AccessPixels(banded.bmp(), &bv));
        const auto bands = AreaAverager::Create(c.sw, c.sh, bv, order);
        ASSERT_TRUE(bands);
        const int32_t count = (c.sh + band - 1) / band;
        std::atomic<int32_t> next = 0;
        std::atomic<bool> ok = true;
        const auto work = [&] {
          std::vector<const uint8_t*> rows;
          for (int32_t k = next++; k < count; k = next++) {
            const int32_t first = (count - 1 - k) * band;  // in the averager's order
            const int32_t n = std::min(band, c.sh - first);
            rows.clear();
            for (int32_t i = 0; i < n; ++i) {
              const int32_t y = topDown ? first + i : c.sh - 1 - (first + i);
              rows.push_back(sv.top + static_cast<ptrdiff_t>(sv.stride) * y);
            }
            if (!bands->AddRows(first, n, rows.data())) ok = false;
          }
        };
        std::thread a(work);
        std::thread b(work);
        work();
        a.join();
        b.join();
        EXPECT_TRUE(ok);
        EXPECT_TRUE(bands->done());
        EXPECT_EQ(Pixels(banded, c.dw, c.dh), Pixels(exact, c.dw, c.dh));
      }
    }
  }
}

TEST_F(AreaAveragerTest, RefusesWhatItCannotAverage) {
  Canvas target = Canvas::Section(SectionInfo(4, 4, 32));
  PixelView v;
  ASSERT_TRUE(AccessPixels(target.bmp(), &v));
  EXPECT_FALSE(AreaAverager::Create(0, 5, v, AreaAverager::Order::kTopDown));
  EXPECT_FALSE(AreaAverager::Create(5, -1, v, AreaAverager::Order::kTopDown));
  PixelView narrow = v;
  narrow.bitsPixel = 24;
  EXPECT_FALSE(AreaAverager::Create(8, 8, narrow, AreaAverager::Order::kTopDown));
  PixelView empty;
  EXPECT_FALSE(AreaAverager::Create(8, 8, empty, AreaAverager::Order::kTopDown));
}

}  // namespace
}  // namespace lienzo::gdi::test
