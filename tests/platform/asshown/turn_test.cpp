// The eight turns: composition against the rotation engine's own pixel
// formulas, and the pixel turn over odd sizes and both pixel widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gdi/gdi_testing.h"
#include "platform/gdi/orientation.h"
#include "platform/gdi/turn_pixels.h"
#include "tests/support/picture_codecs.h"

namespace lienzo::asshown {
namespace {

using testing::Op;

struct Named {
  gdi::Orientation turn;
  Op op;
};
const Named kAll[] = {
    {gdi::kIdentity, Op::Identity},      {gdi::kMirrorLeftRight, Op::HFlip},
    {gdi::kMirrorTopBottom, Op::VFlip},  {gdi::kHalfTurn, Op::Rot180},
    {gdi::kQuarterClockwise, Op::Rot90}, {gdi::kQuarterCounterClockwise, Op::Rot270},
    {gdi::kTranspose, Op::Transpose},    {gdi::kTransverse, Op::Transverse},
};

// `a` then `b` on a 5 x 3 picture, pixel by pixel with the test's formulas.
testing::Image Apply(const testing::Image& img, Op a, Op b) {
  // The second operation works on the picture the first one made, whose sides may be swapped
  // already: 5 x 3 is 3 x 5 after Rot90.
  return testing::TurnImage(testing::TurnImage(img, a), b);
}

// Samples run 1, 8, 15 and so on, modulo 256. As 7 is odd, 256 samples in a row all differ, so a
// misplaced one shows in small pictures.
testing::Image Numbered(int32_t w, int32_t h, int channels) {
  testing::Image img;
  img.width = w;
  img.height = h;
  img.channels = channels;
  for (int32_t i = 0; i < w * h * channels; ++i) img.px.push_back(static_cast<uint8_t>(i * 7 + 1));
  return img;
}

TEST(Orientation, EveryPairComposesAsThePixelsDo) {
  const testing::Image img = Numbered(5, 3, 1);
  for (const Named& a : kAll) {
    for (const Named& b : kAll) {
      SCOPED_TRACE(std::string(testing::OpName(a.op)) + " then " + testing::OpName(b.op));
      const gdi::Orientation composed = a.turn.Then(b.turn);
      const Named* found = nullptr;
      for (const Named& n : kAll)
        if (n.turn == composed) found = &n;
      ASSERT_NE(found, nullptr) << "not one of the eight";
      EXPECT_EQ(testing::TurnImage(img, found->op).px, Apply(img, a.op, b.op).px);
      EXPECT_TRUE(composed.Then(composed.Inverse()).IsIdentity());
    }
  }
}

TEST(Orientation, ExifOrientationsShowThePhotographUpright) {
  // The orientation's meaning, from the TIFF tag's definition: where the
  // stored first row and column go when shown.
  const Op expected[] = {Op::Identity,  Op::Identity, Op::HFlip,      Op::Rot180, Op::VFlip,
                         Op::Transpose, Op::Rot90,    Op::Transverse, Op::Rot270};
  for (int o = 0; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const Named* n = nullptr;
    for (const Named& x : kAll)
      if (x.turn == gdi::FromExifTag(o)) n = &x;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->op, expected[o]);
  }
  EXPECT_TRUE(gdi::FromExifTag(9).IsIdentity());
}

TEST(TurnPixels, MatchesThePixelFormulasForEveryTurnSizeAndDepth) {
  for (const int32_t side : gdi::testing::TurnBlockSides()) {
    gdi::testing::LimitTurnBlock(side);
    for (const int channels : {1, 3, 4}) {
      for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{2, 9},
                                 std::pair{16, 16}, std::pair{37, 70}, std::pair{67, 45}}) {
        const testing::Image img = Numbered(w, h, channels);
        for (const Named& n : kAll) {
          SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + "x" +
                       std::to_string(channels) + " " + testing::OpName(n.op) + ", squares of " +
                       std::to_string(side));
          const testing::Image want = testing::TurnImage(img, n.op);
          // Rows of the result padded, as a bitmap's may be.
          const size_t stride = static_cast<size_t>(want.width * channels + 5);
          std::vector<uint8_t> out(stride * static_cast<size_t>(want.height), 0xEE);
          gdi::TurnPixels(gdi::PixelBlock{img.px.data(), w * channels, w, h}, channels, n.turn,
                          out.data(), static_cast<ptrdiff_t>(stride));
          for (int32_t y = 0; y < want.height; ++y) {
            const auto row = out.begin() + static_cast<ptrdiff_t>(y * stride);
            ASSERT_TRUE(std::equal(row, row + want.width * channels,
                                   want.px.begin() + y * want.width * channels))
                << "row " << y;
            EXPECT_EQ(row[want.width * channels], 0xEE) << "wrote past the row";
          }
        }
      }
    }
  }
  gdi::testing::LimitTurnBlock(0);
}

// A caller that takes the turned picture a few rows at a time (the loader
// feeding a sink that averages) gets the rows of the whole turn; rows asked
// for beyond the picture are left alone. With the fourth byte cleared, a
// 4-byte pixel keeps its first three.
TEST(TurnPixels, RowsInBandsAreTheRowsOfTheWholeTurn) {
  const testing::Image img = Numbered(37, 70, 4);
  for (const Named& n : kAll) {
    SCOPED_TRACE(testing::OpName(n.op));
    const testing::Image want = testing::TurnImage(img, n.op);
    const gdi::PixelBlock src{img.px.data(), 37 * 4, 37, 70};
    const size_t rowBytes = static_cast<size_t>(want.width) * 4;
    for (const int32_t band : {1, 3, 16, 33}) {
      std::vector<uint8_t> got;
      for (int32_t y0 = 0; y0 < want.height; y0 += band) {
        std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(band), 0xEE);
        gdi::TurnPixels(src, 4, n.turn, rows.data(), static_cast<ptrdiff_t>(rowBytes), y0, band);
        const int32_t inside = std::min(band, want.height - y0);
        got.insert(got.end(), rows.begin(),
                   rows.begin() + static_cast<ptrdiff_t>(rowBytes) * inside);
        EXPECT_TRUE(std::all_of(rows.begin() + static_cast<ptrdiff_t>(rowBytes) * inside,
                                rows.end(), [](uint8_t b) { return b == 0xEE; }));
      }
      EXPECT_TRUE(got == want.px) << "bands of " << band;
    }
    std::vector<uint8_t> cleared(want.px.size());
    gdi::TurnPixels(src, 4, n.turn, cleared.data(), static_cast<ptrdiff_t>(rowBytes),
                    gdi::FourthByte::kCleared);
    for (size_t i = 0; i < cleared.size(); ++i) {
      ASSERT_EQ(cleared[i], i % 4 == 3 ? 0 : want.px[i]) << "byte " << i;
    }
  }
}

}  // namespace
}  // namespace lienzo::asshown
