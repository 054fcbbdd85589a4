// The eight turns: composition against the rotation engine's own pixel
// formulas, and the pixel turn over odd sizes and both pixel widths.
#include <gtest/gtest.h>

#include <vector>

#include "platform/asshown/pixel_turn.h"
#include "platform/asshown/turn.h"
#include "tests/support/picture_codecs.h"

namespace lienzo::asshown {
namespace {

using testing::Op;

// Ties a turn of the code under test to the test's own operation. A Turn that comes out of a
// calculation is looked up here, and its op then tells which pixel result to expect.
struct Named {
  Turn turn;
  Op op;
};
// The lookups below search this table, so a turn absent from it would fail them as unknown.
const Named kAll[] = {
    {kIdentity, Op::Identity},      {kMirrorLeftRight, Op::HFlip},
    {kMirrorTopBottom, Op::VFlip},  {kHalfTurn, Op::Rot180},
    {kQuarterClockwise, Op::Rot90}, {kQuarterCounterClockwise, Op::Rot270},
    {kTranspose, Op::Transpose},    {kTransverse, Op::Transverse},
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

TEST(Turn, EveryPairComposesAsThePixelsDo) {
  // Unequal sides and 15 distinct samples give each of the eight turns its own result, so a wrong
  // composition can't pass by symmetry.
  const testing::Image img = Numbered(5, 3, 1);
  for (const Named& a : kAll) {
    for (const Named& b : kAll) {
      SCOPED_TRACE(std::string(testing::OpName(a.op)) + " then " + testing::OpName(b.op));
      // Then() applies its argument second, matching the order in Apply. Two quarter turns
      // clockwise, for instance, must compare equal to kHalfTurn.
      const Turn composed = a.turn.Then(b.turn);
      const Named* found = nullptr;
      for (const Named& n : kAll)
        if (n.turn == composed) found = &n;
      ASSERT_NE(found, nullptr) << "not one of the eight";
      EXPECT_EQ(testing::TurnImage(img, found->op).px, Apply(img, a.op, b.op).px);
      // Undoing is checked on the composed turn, so the inverse is tried on results of Then() and
      // not just on the named constants.
      EXPECT_TRUE(composed.Then(composed.Inverse()).IsIdentity());
    }
  }
}

TEST(Turn, ExifOrientationsShowThePhotographUpright) {
  // The orientation's meaning, from the TIFF tag's definition: where the
  // stored first row and column go when shown.
  const Op expected[] = {Op::Identity,  Op::Identity, Op::HFlip,      Op::Rot180, Op::VFlip,
                         Op::Transpose, Op::Rot90,    Op::Transverse, Op::Rot270};
  // The orientation is the index into the table. Orientation 6 must find the clockwise quarter
  // turn; 0, like 9 after the loop, must give the identity.
  for (int o = 0; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const Named* n = nullptr;
    for (const Named& x : kAll)
      if (x.turn == FromExifOrientation(o)) n = &x;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->op, expected[o]);
  }
  EXPECT_TRUE(FromExifOrientation(9).IsIdentity());
}

TEST(TurnPixels, MatchesThePixelFormulasForEveryTurnSizeAndDepth) {
  for (const int channels : {1, 3, 4}) {
    // The sizes cover a single pixel, a wide picture, a tall one and a square. Unequal sides
    // expose a swap of width and height, which 16 x 16 would hide.
    for (const auto& [w, h] :
         {std::pair{1, 1}, std::pair{7, 3}, std::pair{2, 9}, std::pair{16, 16}}) {
      const testing::Image img = Numbered(w, h, channels);
      for (const Named& n : kAll) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(channels) +
                     " " + testing::OpName(n.op));
        const testing::Image want = testing::TurnImage(img, n.op);
        // Rows of the result padded, as a bitmap's may be.
        const size_t stride = static_cast<size_t>(want.width * channels + 5);
        // 0xEE fills the buffer so that untouched padding can be recognised. The last row has its
        // padding too, which keeps the check after each row inside the buffer.
        std::vector<uint8_t> out(stride * static_cast<size_t>(want.height), 0xEE);
        // Width, height and first stride describe the source, the last stride the turned result. A
        // 7 x 3 picture of three channels has 21-byte source rows; after a quarter turn its result
        // rows take 3 * 3 + 5 = 14 bytes.
        TurnPixels(img.px.data(), w, h, static_cast<size_t>(w * channels),
                   static_cast<size_t>(channels), n.turn, out.data(), stride);
        for (int32_t y = 0; y < want.height; ++y) {
          const auto row = out.begin() + static_cast<ptrdiff_t>(y * stride);
          ASSERT_TRUE(std::equal(row, row + want.width * channels,
                                 want.px.begin() + y * want.width * channels))
              << "row " << y;
          // The first padding byte is enough to notice a row that was written too long.
          EXPECT_EQ(row[want.width * channels], 0xEE) << "wrote past the row";
        }
      }
    }
  }
}

}  // namespace
}  // namespace lienzo::asshown
