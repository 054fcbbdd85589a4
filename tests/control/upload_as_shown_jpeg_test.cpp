// uploadAsShown of JPEG files: what arrives is checked with codecs of the
// test's own, DCT coefficients for the lossless turns and decoded pixels
// where the picture had to be encoded again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/control/upload_as_shown_fixture.h"
#include "tests/support/picture_codecs.h"

namespace lienzo::testing {
namespace {

// --- the eight turns of a JPEG, lossless -----------------------------------

struct TurnCase {
  const char* name;
  // Apply runs these in order, each one acting on what the step before it left on the screen.
  std::vector<Step> steps;
  // The single turn that equals all the steps together. For "90" then "horizontal" on a picture of
  // height h, the quarter turn shows source (y, h - 1 - x) at (x, y); mirroring that h-wide result
  // replaces x by h - 1 - x, which leaves (y, x), a transpose.
  Op expected;
};

// gtest finds this through argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const TurnCase& c, std::ostream* os) {
  *os << c.name;
}

class JpegTurns : public UploadAsShownTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(JpegTurns, ArriveTurnedInTheDctDomainWithEveryMarker) {
  const TurnCase& c = GetParam();
  JpegSpec spec;  // 64 x 48, 4:2:0: whole MCUs
  // Orientation 1 asks for no turn on loading, so the steps alone decide the expected result.
  spec.segments = Metadata(1);
  const std::string source = MakeJpeg(spec, Textured);
  const std::string path = dir_.File("photo.jpg");
  WriteFileBytes(path, source);
  Show(path);
  Apply(c.steps);

  // The capturing server answers with the request body, so what comes back here is the whole
  // multipart message, headers and boundary included.
  const std::string body = Sent("uploadAsShown");
  ASSERT_FALSE(body.empty());
  // Steps that cancel out must lead to the same request as a plain upload. Showing the file again
  // first gives upload a freshly loaded picture without steps. There is no part to take apart
  // here, so the test ends early.
  if (c.expected == Op::Identity) {
    Show(path);
    EXPECT_EQ(body, Sent("upload")) << "nothing to turn: upload's request, byte for byte";
    return;
  }
  const Part part = ParseSinglePart(body);
  EXPECT_EQ(part.contentType, "image/jpeg");
  // The part carries the full path, not just the last component.
  EXPECT_EQ(part.fileName, path);
  // An empty string means the coefficients match; otherwise the text tells where they differ.
  // Comparing coefficients instead of pixels is what proves the turn lossless, since a picture
  // decoded and encoded again could still look almost the same.
  EXPECT_EQ(CompareTurnedCoefficients(ReadCoefficients(source), ReadCoefficients(part.content),
                                      c.expected),
            "");
  // Decoded, the two differ only by the rounding of the inverse DCT, which is
  // not the same along rows and columns (at most 3 in libjpeg's).
  const Difference d = Compare(DecodeJpeg(part.content), TurnImage(DecodeJpeg(source), c.expected));
  EXPECT_LE(d.max, 4);
  EXPECT_EQ(MetadataSegments(part.content), MetadataSegments(source));
}

// gtest accepts only letters, digits and underscores in these names and needs them unique within
// the suite, which a new TurnCase must respect.
std::string TurnCaseName(const ::testing::TestParamInfo<TurnCase>& info) {
  return info.param.name;
}

// Each of the eight turns is reached twice, once through rotate's text and once through the menu.
// The longer menu chains check that turns are composed and not just remembered: 90 + 180 + 270 is
// 540 degrees, a half turn, and a half turn followed by a top to bottom mirror is a left to right
// mirror, hence HFlip.
INSTANTIATE_TEST_SUITE_P(
    EachComposition, JpegTurns,
    ::testing::Values(
        TurnCase{"RotateHorizontal", {Rotate("horizontal")}, HFlip},
        TurnCase{"RotateVertical", {Rotate("vertical")}, VFlip},
        TurnCase{"Rotate180", {Rotate("180")}, Rot180}, TurnCase{"Rotate90", {Rotate("90")}, Rot90},
        TurnCase{"Rotate270", {Rotate("270")}, Rot270},
        TurnCase{"Rotate90ThenHorizontal", {Rotate("90"), Rotate("horizontal")}, Transpose},
        TurnCase{"Rotate90ThenVertical", {Rotate("90"), Rotate("vertical")}, Transverse},
        TurnCase{"Rotate90Then270", {Rotate("90"), Rotate("270")}, Identity},
        TurnCase{"MenuToMirrorLeftRight", {kR90, kR180, kR270, kVertical}, HFlip},
        TurnCase{"MenuToMirrorTopBottom", {kR90, kR180, kR270, kHorizontal}, VFlip},
        TurnCase{"MenuToHalfTurn", {kR90, kR270, kHorizontal, kVertical}, Rot180},
        TurnCase{"MenuToQuarterClockwise", {kR90, kR180, kHorizontal, kVertical}, Rot90},
        TurnCase{"MenuToQuarterCounterClockwise", {kR180, kR270, kHorizontal, kVertical}, Rot270},
        TurnCase{"MenuToTranspose", {kR90, kR180, kVertical}, Transpose},
        TurnCase{"MenuToTransverse", {kR90, kR180, kHorizontal}, Transverse},
        TurnCase{"MenuBackToIdentity", {kR90, kHorizontal, kR270, kVertical}, Identity}),
    TurnCaseName);

// --- sizes that are not whole MCUs -------------------------------------------

struct EdgeCase {
  const char* name;
  int32_t width, height;
  Sampling sampling;
  const char* rotateText;  // null: "90" then "horizontal"
  Op op;
  const char* reencodedAs;  // the subsampling the trace names; null: lossless
  // A quarter turn exchanges the two factors: 4:2:2 is 2 x 1 in the source and must arrive as 1 x
  // 2, which is 4:4:0.
  int32_t hSamp, vSamp;     // of the luminance, as received
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
  *os << c.name;
}

class UnalignedJpeg : public UploadAsShownTest, public ::testing::WithParamInterface<EdgeCase> {};

// Checks both ways out for a picture with partial blocks: a lossless turn where the partial edge
// can stay at the right or bottom, and a new encoding where it would land at the left or top. In
// both the full size, the sampling and the metadata must survive.
TEST_P(UnalignedJpeg, KeepsEveryEdgePixel) {
  const EdgeCase& c = GetParam();
  JpegSpec spec;
  spec.width = c.width;
  spec.height = c.height;
  spec.sampling = c.sampling;
  // Set explicitly because the trace text checked below names this quality.
  spec.quality = 87;
  spec.segments = Metadata(1);
  const std::string source = MakeJpeg(spec, Smooth);
  const std::string path = dir_.File("edge.jpg");
  WriteFileBytes(path, source);
  // The trace is on because its message is how the test learns that the picture was encoded again.
  Show(path, /*trace=*/true);
  if (c.rotateText != nullptr) {
    Apply({Rotate(c.rotateText)});
  } else {
    Apply({Rotate("90"), Rotate("horizontal")});
  }
  // Drops the boxes raised by showing and turning, so that only those of uploadAsShown are
  // examined.
  site_.boxes.clear();

  const Part part = ParseSinglePart(Sent("uploadAsShown"));
  EXPECT_EQ(part.contentType, "image/jpeg");
  const Coefficients received = ReadCoefficients(part.content);
  const Coefficients original = ReadCoefficients(source);
  // Trimming to whole blocks would give a smaller picture; 61 x 45 after a quarter turn must be
  // exactly 45 x 61. It is an ASSERT because the comparisons further down need matching sizes.
  ASSERT_EQ(received.width, SwapsSides(c.op) ? c.height : c.width) << "no edge pixel dropped";
  ASSERT_EQ(received.height, SwapsSides(c.op) ? c.width : c.height);
  EXPECT_EQ(received.components[0].hSamp, c.hSamp);
  EXPECT_EQ(received.components[0].vSamp, c.vSamp);
  EXPECT_EQ(MetadataSegments(part.content), MetadataSegments(source));

  const std::vector<std::string> texts = site_.BoxTexts();
  // rfind with position 0 can only match at the start, so this tests for a prefix.
  const bool traced = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.rfind("La imagen no ocupa bloques enteros", 0) == 0;
  });
  // The message must appear exactly when a new encoding is expected, so a needless loss of quality
  // fails the test as well.
  EXPECT_EQ(traced, c.reencodedAs != nullptr);
  if (c.reencodedAs == nullptr) {
    EXPECT_EQ(CompareTurnedCoefficients(original, received, c.op), "");
    return;
  }
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "La imagen no ocupa bloques enteros: se vuelve a codificar con calidad 87 "
                      "y submuestreo " +
                          std::string(c.reencodedAs)),
            texts.end());
  // The source's own quality: the same luminance table.
  EXPECT_EQ(received.components[0].quant, original.components[0].quant);
  // The source was already lossy and this is a second loss, so the limits are wider than for a
  // lossless turn: a small mean keeps the picture as a whole close, while the maximum leaves room
  // for single pixels.
  const Difference d = Compare(DecodeJpeg(part.content), TurnImage(DecodeJpeg(source), c.op));
  EXPECT_LT(d.mean, 1.5);
  EXPECT_LE(d.max, 24);
}

// With 4:2:0 a block unit is 16 x 16, so 61 x 45 leaves 13 columns and 13 rows over. A mirror left
// to right moves only the partial column to a bad place, so 64 x 45 stays lossless. A transpose
// swaps the right and bottom edges, where partial units are allowed, so it is lossless for any
// size. Gray and 4:4:4 use 8 x 8 units, and 61 still leaves 5 columns over.
INSTANTIATE_TEST_SUITE_P(
    Sizes, UnalignedJpeg,
    ::testing::Values(
        EdgeCase{"QuarterTurn420", 61, 45, Sampling::s420, "90", Rot90, "4:2:0", 2, 2},
        EdgeCase{"QuarterTurn422BecomesFourFourZero", 61, 45, Sampling::s422, "270", Rot270,
                 "4:4:0", 1, 2},
        EdgeCase{"MirrorOfAPartialColumn", 61, 48, Sampling::s444, "horizontal", HFlip, "4:4:4", 1,
                 1},
        EdgeCase{"MirrorWithOnlyAPartialRowStaysLossless", 64, 45, Sampling::s420, "horizontal",
                 HFlip, nullptr, 2, 2},
        EdgeCase{"TransposeOfAnyShapeStaysLossless", 61, 45, Sampling::s420, nullptr, Transpose,
                 nullptr, 2, 2},
        EdgeCase{"GrayHalfTurn", 61, 45, Sampling::gray, "180", Rot180, "gray", 1, 1}),
    [](const ::testing::TestParamInfo<EdgeCase>& p) { return std::string(p.param.name); });

TEST_F(UploadAsShownTest, AProgressiveJpegStaysProgressive) {
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole MCUs: lossless" : "partial MCUs: encoded again");
    JpegSpec spec;
    spec.progressive = true;
    if (!whole) spec.width = 61;
    const std::string source = MakeJpeg(spec, Smooth);
    // Checks the test's own encoder first: with a baseline source the later check would say
    // nothing about keeping the mode.
    ASSERT_TRUE(IsProgressive(source));
    const std::string path = dir_.File("progressive.jpg");
    WriteFileBytes(path, source);
    Show(path);
    Apply({Rotate("90")});
    const Part part = ParseSinglePart(Sent("uploadAsShown"));
    EXPECT_TRUE(IsProgressive(part.content));
    if (whole) {
      EXPECT_EQ(CompareTurnedCoefficients(ReadCoefficients(source), ReadCoefficients(part.content),
                                          Rot90),
                "");
    } else {
      EXPECT_LT(Compare(DecodeJpeg(part.content), TurnImage(DecodeJpeg(source), Rot90)).mean, 1.5);
    }
  }
}

// --- the EXIF orientation the loader applied -----------------------------------

TEST_F(UploadAsShownTest, PhotoStoredSidewaysArrivesUprightWithOrientationOne) {
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian EXIF" : "little-endian EXIF");
    JpegSpec spec;  // stored 48 x 64; orientation 6 shows it turned clockwise
    spec.width = 48;
    spec.height = 64;
    // The byte order changes how the orientation is stored in the EXIF segment, so both forms have
    // to be read and rewritten correctly.
    spec.segments = Metadata(6, big);
    const std::string source = MakeJpeg(spec, Textured);
    const std::string path = dir_.File("sideways.jpg");
    WriteFileBytes(path, source);
    Show(path);

    const Part part = ParseSinglePart(Sent("uploadAsShown"));
    EXPECT_EQ(part.contentType, "image/jpeg");
    EXPECT_EQ(
        CompareTurnedCoefficients(ReadCoefficients(source), ReadCoefficients(part.content), Rot90),
        "");
    // The expected list is the source's own with only the EXIF segment exchanged, which also pins
    // the order of the segments and the byte order of the EXIF data.
    std::vector<std::string> expected = MetadataSegments(source);
    std::replace(expected.begin(), expected.end(), ExifSegment(6, kMake, big),
                 ExifSegment(1, kMake, big));
    EXPECT_EQ(MetadataSegments(part.content), expected) << "orientation 1, everything else kept";

    // Turned back by the user to the file's own position: the same bytes but
    // for the orientation, which no longer applies.
    Show(path);
    // The loader's quarter turn and this one cancel out, yet the file cannot go out as it is: its
    // orientation 6 would make a viewer turn it again.
    Apply({Rotate("270")});
    const Part back = ParseSinglePart(Sent("uploadAsShown"));
    std::string unturned = source;
    const std::string exif6 = ExifSegment(6, kMake, big);
    // If the segment were not in the source, find would return npos and replace would throw, so
    // the expectation cannot silently stay unchanged.
    unturned.replace(unturned.find(exif6), exif6.size(), ExifSegment(1, kMake, big));
    EXPECT_EQ(back.content, unturned);
  }
}

}  // namespace
}  // namespace lienzo::testing
