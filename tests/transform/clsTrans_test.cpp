// What the engine draws: every transform, every choice of destination, the
// sizes the listener is told and what its answers change.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/error.h"

#include "tests/support/leak_check.h"
#include "tests/transform/listener.h"
#include "tests/transform/test_surface.h"
#include "transform/clsTrans.h"

namespace lienzo::testing {
namespace {

using gdi::testing::Call;

constexpr rotation kAll[] = {Horizontal_flip, Vertical_flip, rotation_180, rotation_90,
                             rotation_270};

// Lays `picture` (rows split by '|') over `background` of the same form.
std::string Overlay(std::string background, const std::string& picture) {
  // Walks the picture with its own row and column, so it may be narrower or shorter than the
  // background. Laying "da|eb|fc" over "...|...|..." gives "da.|eb.|fc.".
  size_t row = 0;
  size_t col = 0;
  // The background needs a '|' as soon as the picture has more than one row, since the row length
  // is taken from the first one.
  const size_t rowLen = background.find('|');
  for (char c : picture) {
    if (c == '|') {
      ++row;
      col = 0;
      continue;
    }
    // The extra 1 steps over the separator: with rows of 3, the 'e' in row 1, column 0 goes to
    // index 1 * 4 + 0 = 4. The index is not checked, so the picture must fit inside the
    // background.
    background[row * (rowLen + 1) + col++] = c;
  }
  return background;
}

// --- the 3 x 2 picture under every transform and every destination --------

struct Case {
  // Sizes and letters are those of the finished result, so a quarter turn of the 3 x 2 picture is
  // listed as 2 x 3.
  rotation trans;
  int16_t width;  // of the result
  int16_t height;
  const char* result;
};
// All rows start from "abc|def". For rotation_90 the left column read upwards, d then a, becomes
// the top row; for rotation_270 the right column read downwards, c then f, does. The three mirrors
// must stay in front, because the Mirrors suite below takes the first three rows.
constexpr Case kCases[] = {
    {Horizontal_flip, 3, 2, "cba|fed"}, {Vertical_flip, 3, 2, "def|abc"},
    {rotation_180, 3, 2, "fed|cba"},    {rotation_90, 2, 3, "da|eb|fc"},
    {rotation_270, 2, 3, "cf|be|ad"},
};

// Source and LeftZero both draw onto the source and differ only in what FinalDC holds afterwards.
// The values index the name table in TableName, so the order of the two must match.
enum class Destination { Other, Source, LeftZero };

class TransformTable : public LeakChecked<::testing::TestWithParam<std::tuple<Case, Destination>>> {
};

TEST_P(TransformTable, DrawsTheResultWhereTheListenerSays) {
  const auto [c, where] = GetParam();
  // Surfaces of 3 x 3 hold either orientation; what lies outside the result
  // must survive.
  TestSurface source(3, 3);
  // The third row lies below the 3 x 2 picture that is passed in. Under a mirror onto the source
  // it stays "xyz"; under rotation_90 the 2 x 3 result covers part of it and the surface reads
  // "dac|ebf|fcz".
  Paint(source.dc(), "abc|def|xyz");
  TestSurface other(3, 3, kBackground);

  RecordingListener listener;
  listener.onSize = [&](int16_t&, int16_t&, int32_t& newDc) {
    // With LeftZero neither line applies and newDc keeps the 0 it came with.
    if (where == Destination::Other) newDc = other.dc();
    if (where == Destination::Source) newDc = source.dc();
  };
  clsTrans trans(&listener);
  const int16_t w = 3;
  const int16_t h = 2;
  EXPECT_EQ(trans.TransImage(source.dc(), w, h, c.trans), rt::kTrue);

  ASSERT_EQ(listener.sizes.size(), 1u);
  // The listener is told the size of the result, not of the source, so for quarter turns width and
  // height arrive swapped.
  EXPECT_EQ(listener.sizes[0].width, c.width);
  EXPECT_EQ(listener.sizes[0].height, c.height);
  EXPECT_EQ(listener.sizes[0].newDc, 0);  // a fresh instance
  EXPECT_TRUE(listener.errors.empty());

  if (where == Destination::Other) {
    EXPECT_EQ(Read(other.dc(), 3, 3), Overlay("...|...|...", c.result));
    EXPECT_EQ(Read(source.dc(), 3, 3), "abc|def|xyz");
    EXPECT_EQ(trans.FinalDC, other.dc());
  } else {
    EXPECT_EQ(Read(source.dc(), 3, 3), Overlay("abc|def|xyz", c.result));
    // FinalDC keeps the listener's answer, not the surface really used: when newDc is left at zero
    // it stays 0, although the drawing went onto the source.
    EXPECT_EQ(trans.FinalDC, where == Destination::Source ? source.dc() : 0);
  }
}

// How the parameterised tests below name a transform.
std::string TransName(rotation r) {
  // Indexed by the enum value, so the names must stand in the order of the values 0 to 4. The
  // index is not checked.
  static const char* const kTrans[] = {"Horizontal", "Vertical", "Half", "Quarter90", "Quarter270"};
  return kTrans[r];
}

std::string TableName(const ::testing::TestParamInfo<std::tuple<Case, Destination>>& param) {
  static const char* const kWhere[] = {"OtherSurface", "SourceNamed", "NewDcLeftZero"};
  return TransName(std::get<0>(param.param).trans) + "_" +
         kWhere[static_cast<int>(std::get<1>(param.param))];
}

// Five transforms times three destinations give fifteen tests.
INSTANTIATE_TEST_SUITE_P(AllTransforms, TransformTable,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Destination::Other,
                                                              Destination::Source,
                                                              Destination::LeftZero)),
                         TableName);

class Transform : public LeakChecked<::testing::Test> {};

TEST_F(Transform, OnePixelComesOutUnchangedUnderEveryTransform) {
  for (rotation r : kAll) {
    SCOPED_TRACE(r);
    // One pixel larger than the picture each way, so a copy that reaches too far would overwrite a
    // background dot.
    TestSurface source(2, 2, kBackground);
    Paint(source.dc(), "q");
    RecordingListener listener;
    clsTrans trans(&listener);
    EXPECT_EQ(trans.TransImage(source.dc(), 1, 1, r), rt::kTrue);
    EXPECT_EQ(Read(source.dc(), 2, 2), "q.|..");
    ASSERT_EQ(listener.sizes.size(), 1u);
    EXPECT_EQ(listener.sizes[0].width, 1);
    EXPECT_EQ(listener.sizes[0].height, 1);
  }
}

TEST_F(Transform, EmptySidesDrawNothingAndNegativeSidesFailToSetUp) {
  struct Sides {
    int16_t width;
    int16_t height;
    bool drawn;
  };
  // A zero side passes set-up, raises SizeImage and returns true with nothing drawn. A negative
  // side fails when the bitmap is created, so the listener gets the error text and no SizeImage.
  constexpr Sides kSides[] = {{0, 0, true},   {0, 2, true},       {2, 0, true},
                              {-1, 2, false}, {2, -32768, false}, {-32768, -32768, false}};
  for (rotation r : kAll) {
    for (const Sides& s : kSides) {
      SCOPED_TRACE(::testing::Message() << r << ": " << s.width << " x " << s.height);
      TestSurface source(2, 2);
      Paint(source.dc(), "ab|cd");
      RecordingListener listener;
      clsTrans trans(&listener);
      EXPECT_EQ(trans.TransImage(source.dc(), s.width, s.height, r),
                s.drawn ? rt::kTrue : rt::kFalse);
      EXPECT_EQ(listener.sizes.size(), s.drawn ? 1u : 0u);
      EXPECT_EQ(listener.errors, s.drawn ? std::vector<std::string>{}
                                         : std::vector<std::string>{"Error creating DIB"});
      EXPECT_EQ(Read(source.dc(), 2, 2), "ab|cd");
    }
  }
}

TEST_F(Transform, OverflowAfterTheEventIsErrorSixAndLeaksNothing) {
  // The sizes are read through the caller's variables; a listener that sets
  // the caller's width to the smallest 16-bit value makes "width - 1"
  // overflow in the mirror's stretch copy.
  for (rotation r : {Horizontal_flip, rotation_180}) {
    TestSurface source(3, 2);
    Paint(source.dc(), "abc|def");
    // Not const, unlike the height, because the listener changes it while TransImage is running
    // and the engine must see the new value.
    int16_t width = 3;
    const int16_t height = 2;
    RecordingListener listener;
    // -32768 - 1 is -32769, which does not fit in 16 bits. The change comes during the event,
    // after the set-up has already used the width of 3.
    listener.onSize = [&](int16_t&, int16_t&, int32_t&) { width = INT16_MIN; };
    clsTrans trans(&listener);
    try {
      trans.TransImage(source.dc(), width, height, r);
      ADD_FAILURE() << "no overflow";
    } catch (const rt::Error& e) {
      EXPECT_EQ(e.number(), rt::err::kOverflow);
      EXPECT_EQ(e.description(), "Overflow");
    }
    // The error has to come before anything is drawn, so the source still shows its first picture.
    EXPECT_EQ(Read(source.dc(), 3, 2), "abc|def");
  }
}

// --- mirrors onto the source read the saved copy ----------------------------

// The listener repaints the source while it is asked for a destination, as a
// picture box being resized may do.
class MirrorSource : public LeakChecked<::testing::TestWithParam<std::tuple<Case, bool>>> {};

// The source is repainted during the event, yet the expected result is the mirror of "abc|def".
// That holds only if the engine took its copy before raising SizeImage and draws from that copy.
TEST_P(MirrorSource, OntoTheSourceReadsTheSavedCopy) {
  const auto [c, nameSource] = GetParam();
  TestSurface source(3, 2);
  Paint(source.dc(), "abc|def");
  RecordingListener listener;
  listener.onSize = [&](int16_t&, int16_t&, int32_t& newDc) {
    Paint(source.dc(), "uvw|xyz");
    // Both answers, the source's own handle and 0, must lead to the same path and the same
    // picture.
    newDc = nameSource ? source.dc() : 0;
  };
  clsTrans trans(&listener);
  gdi::testing::StartCallLog();
  EXPECT_EQ(trans.TransImage(source.dc(), 3, 2, c.trans), rt::kTrue);
  const std::string calls = DescribeCalls(gdi::testing::StopCallLog(), {{source.dc(), "in"}});
  EXPECT_EQ(Read(source.dc(), 3, 2), c.result);
  // The copy onto the source reads the saved copy: taken mirrored, and then
  // copied back as it stands.
  EXPECT_NE(calls.find("TurnBlt(mem,in) BitBlt(in,mem)"), std::string::npos) << calls;
}

// The range stops after the first three table rows, the mirrors. Quarter turns have a test of
// their own below.
INSTANTIATE_TEST_SUITE_P(Mirrors, MirrorSource,
                         ::testing::Combine(::testing::ValuesIn(kCases, kCases + 3),
                                            ::testing::Bool()),
                         [](const auto& param) {
                           return TransName(std::get<0>(param.param).trans) +
                                  (std::get<1>(param.param) ? "_SourceNamed" : "_NewDcLeftZero");
                         });

TEST_F(Transform, MirrorOntoAnotherSurfaceReadsTheSourceAfterTheEvent) {
  // These are the mirrors of the repainted "uvw|xyz", not of "abc|def": the horizontal flip turns
  // uvw into wvu and xyz into zyx.
  constexpr Case kRepainted[] = {{Horizontal_flip, 3, 2, "wvu|zyx"},
                                 {Vertical_flip, 3, 2, "xyz|uvw"},
                                 {rotation_180, 3, 2, "zyx|wvu"}};
  for (const Case& c : kRepainted) {
    SCOPED_TRACE(c.trans);
    TestSurface source(3, 2);
    Paint(source.dc(), "abc|def");
    TestSurface other(3, 2, kBackground);
    RecordingListener listener;
    listener.onSize = [&](int16_t&, int16_t&, int32_t& newDc) {
      Paint(source.dc(), "uvw|xyz");
      newDc = other.dc();
    };
    clsTrans trans(&listener);
    gdi::testing::StartCallLog();
    EXPECT_EQ(trans.TransImage(source.dc(), 3, 2, c.trans), rt::kTrue);
    const std::string calls =
        DescribeCalls(gdi::testing::StopCallLog(), {{source.dc(), "in"}, {other.dc(), "dst"}});
    EXPECT_EQ(Read(other.dc(), 3, 2), c.result);
    // Shows where the pixels come from: the final copy reads the source surface itself, so it
    // picks up what the listener painted. The memory copy made earlier is not used here.
    EXPECT_NE(calls.find("StretchBlt(dst,in)"), std::string::npos) << calls;
  }
}

TEST_F(Transform, QuarterTurnReadsTheSourceBeforeTheEvent) {
  for (rotation r : {rotation_90, rotation_270}) {
    TestSurface source(3, 3, kBackground);
    Paint(source.dc(), "abc|def");
    RecordingListener listener;
    listener.onSize = [&](int16_t&, int16_t&, int32_t& newDc) {
      // Repaints the full 3 x 3 surface, so letters of both pictures can be told apart in the
      // result.
      Paint(source.dc(), "uvw|xyz|...");
      newDc = source.dc();
    };
    clsTrans trans(&listener);
    EXPECT_EQ(trans.TransImage(source.dc(), 3, 2, r), rt::kTrue);
    // The turned picture comes from "abc|def", saved before the event, while the column it does
    // not cover shows the new paint. For rotation_90, "da|eb|fc" over "uvw|xyz|..." gives
    // "daw|ebz|fc.".
    EXPECT_EQ(Read(source.dc(), 3, 3), r == rotation_90 ? "daw|ebz|fc." : "cfw|bez|ad.");
  }
}

// --- what the listener's answers change -------------------------------------

struct SizeAnswer {
  rotation trans;
  int16_t width;  // what the listener leaves in outWidth / outHeight
  int16_t height;
  const char* result;  // on a 3 x 3 background surface
};

class ListenerSizes : public LeakChecked<::testing::TestWithParam<SizeAnswer>> {};

// The sizes go to the listener by reference, and a quarter turn uses the answer as the extent of
// its last copy. With rotation_90 the turned picture is "da|eb|fc"; an answer of 1 x 2 copies one
// column and two rows, which leaves "d..|e..|...".
TEST_P(ListenerSizes, ChangeOnlyTheExtentOfAQuarterTurn) {
  const SizeAnswer& a = GetParam();
  TestSurface source(3, 2);
  Paint(source.dc(), "abc|def");
  TestSurface other(3, 3, kBackground);
  RecordingListener listener;
  listener.onSize = [&](int16_t& w, int16_t& h, int32_t& newDc) {
    w = a.width;
    h = a.height;
    newDc = other.dc();
  };
  clsTrans trans(&listener);
  EXPECT_EQ(trans.TransImage(source.dc(), 3, 2, a.trans), rt::kTrue);
  EXPECT_EQ(Read(other.dc(), 3, 3), a.result);
}

INSTANTIATE_TEST_SUITE_P(Answers, ListenerSizes,
                         ::testing::Values(
                             // The result bitmap is 2 x 3: a smaller extent copies less, a larger
                             // one copies no more than the bitmap holds.
                             SizeAnswer{rotation_90, 1, 2, "d..|e..|..."},
                             SizeAnswer{rotation_270, 2, 1, "cf.|...|..."},
                             SizeAnswer{rotation_90, 0, 0, "...|...|..."},
                             SizeAnswer{rotation_90, 3, 3, "da.|eb.|fc."},
                             // Mirrors draw the whole picture whatever the listener answers.
                             SizeAnswer{Horizontal_flip, 1, 1, "cba|fed|..."},
                             SizeAnswer{Vertical_flip, 0, 0, "def|abc|..."},
                             SizeAnswer{rotation_180, 3, 3, "fed|cba|..."}),
                         [](const auto& param) {
                           // The sizes become part of the test name, where only letters, digits
                           // and underscores are allowed. A negative size would put a minus sign
                           // there and needs another form.
                           return TransName(param.param.trans) + "_" +
                                  std::to_string(param.param.width) + "x" +
                                  std::to_string(param.param.height);
                         });

TEST_F(Transform, FinalDcIsClearedBeforeAQuarterTurnAndKeptOtherwise) {
  TestSurface source(3, 3);
  Paint(source.dc(), "abc|def");
  TestSurface first(3, 3, kBackground);
  TestSurface second(3, 3, kBackground);
  // Both calls draw onto the other two surfaces, so the source can be shared by all passes without
  // being painted again.
  for (rotation r : kAll) {
    SCOPED_TRACE(r);
    RecordingListener listener;
    clsTrans trans(&listener);
    listener.onSize = [&](int16_t&, int16_t&, int32_t& newDc) { newDc = first.dc(); };
    // The first call only serves to leave a non-zero FinalDC behind for the second one to start
    // from.
    ASSERT_EQ(trans.TransImage(source.dc(), 3, 2, Horizontal_flip), rt::kTrue);
    EXPECT_EQ(trans.FinalDC, first.dc());

    // The second call on the same instance: a mirror is told the last answer,
    // a quarter turn is told 0.
    listener.onSize = [&](int16_t&, int16_t&, int32_t& newDc) {
      // Answers only when told 0. A mirror is told the first surface and keeps it; a quarter turn
      // is told 0 and gets the second one, so the final FinalDC shows which of the two happened.
      if (newDc == 0) newDc = second.dc();
    };
    ASSERT_EQ(trans.TransImage(source.dc(), 3, 2, r), rt::kTrue);
    ASSERT_EQ(listener.sizes.size(), 2u);
    EXPECT_EQ(listener.sizes[1].newDc, IsQuarterTurn(r) ? 0 : first.dc());
    EXPECT_EQ(trans.FinalDC, IsQuarterTurn(r) ? second.dc() : first.dc());
  }
}

TEST_F(Transform, WithoutAListenerTheResultGoesOntoTheSource) {
  TestSurface source(3, 3, kBackground);
  Paint(source.dc(), "abc|def");
  clsTrans trans;
  EXPECT_EQ(trans.TransImage(source.dc(), 3, 2, rotation_90), rt::kTrue);
  // The 2 x 3 result lies over the old 3 x 3 content, so the third column still shows c, f and a
  // background dot.
  EXPECT_EQ(Read(source.dc(), 3, 3), "dac|ebf|fc.");
  EXPECT_EQ(trans.FinalDC, 0);
}

// --- the largest side the 16-bit sizes allow --------------------------------

class LongestSide : public LeakChecked<::testing::TestWithParam<std::tuple<rotation, bool>>> {};

// Gives each pixel number its own colour: low byte in red, high byte in green. Number 300 becomes
// red 44 and green 1, since 1 * 256 + 44 = 300. Two bytes are enough for the 32767 pixels used,
// and the fixed 9 keeps even pixel 0 from being colour 0.
gdi::COLORREF Numbered(int32_t i) {
  return gdi::RGB(static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 9);
}

// Uses a picture one pixel thick, lying or standing, so each source pixel has a single place along
// the result that can be worked out from its number.
TEST_P(LongestSide, RunsToTheEndWithoutOverflow) {
  const auto [r, wide] = GetParam();
  // The largest value an int16_t can hold, so a 16-bit counter or sum in the engine that goes one
  // step past the side would overflow.
  constexpr int16_t kLong = 32767;
  const int16_t w = wide ? kLong : 1;
  const int16_t h = wide ? 1 : kLong;
  TestSurface source(w, h);
  for (int32_t i = 0; i < kLong; ++i) {
    gdi::SetPixelV(source.dc(), wide ? i : 0, wide ? 0 : i, Numbered(i));
  }
  // A quarter turn swaps the sides, so a lying strip comes out standing and the result surface
  // must be built that way round.
  const int32_t outW = IsQuarterTurn(r) ? h : w;
  const int32_t outH = IsQuarterTurn(r) ? w : h;
  TestSurface result(outW, outH);
  RecordingListener listener;
  listener.onSize = [&](int16_t&, int16_t&, int32_t& newDc) { newDc = result.dc(); };
  clsTrans trans(&listener);
  ASSERT_EQ(trans.TransImage(source.dc(), w, h, r), rt::kTrue);

  // Where source pixel i lands along the long side of the result.
  const bool reversed = r == Horizontal_flip ? wide
                        : r == Vertical_flip ? !wide
                        : r == rotation_180  ? true
                        : r == rotation_90   ? !wide
                                             : wide;
  // The other side is 1, so this comparison is enough to tell whether the long side runs across or
  // down.
  const bool resultWide = outW == kLong;
  int32_t wrong = 0;
  for (int32_t i = 0; i < kLong; ++i) {
    // When reversed, pixel 0 lands at 32766 and pixel 32766 at 0. A flip across the thin side
    // leaves the order as it was, which is why the direction depends on the shape as well as on
    // the transform.
    const int32_t at = reversed ? kLong - 1 - i : i;
    const gdi::COLORREF got = gdi::GetPixel(result.dc(), resultWide ? at : 0, resultWide ? 0 : at);
    // The counter goes up only on a mismatch, because the second half of the condition is skipped
    // otherwise. The first three are printed in detail; the rest are only counted, so a broken
    // transform does not flood the output.
    if (got != Numbered(i) && wrong++ < 3) ADD_FAILURE() << "pixel " << i << " at " << at;
  }
  EXPECT_EQ(wrong, 0);
}

// Five transforms, each with a lying and a standing strip, give ten tests.
INSTANTIATE_TEST_SUITE_P(Sides, LongestSide,
                         ::testing::Combine(::testing::ValuesIn(kAll), ::testing::Bool()),
                         [](const auto& param) {
                           return TransName(std::get<0>(param.param)) +
                                  (std::get<1>(param.param) ? "_Wide" : "_Tall");
                         });

}  // namespace
}  // namespace lienzo::testing
