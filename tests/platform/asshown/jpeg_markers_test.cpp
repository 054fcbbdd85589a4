// The JPEG head as the as-shown transform reads it: segments, the loader's
// orientation rule, the in-place orientation rewrite and the quality estimate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/asshown/jpeg_markers.h"
#include "tests/support/picture_codecs.h"

namespace lienzo::asshown {
namespace {

// Copies through iterators, so zero bytes inside the stream are kept, and a char such as '\xFF'
// arrives as 255 whatever the sign of char.
std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The multiplication puts one grey byte into the three low bytes: at (1, 1) the sum is 8 and the
// result 0x080808. The mask keeps the sum within a byte so that it can't carry into the next one.
uint32_t Gray(int32_t x, int32_t y) {
  return static_cast<uint32_t>((x * 3 + y * 5) & 0xFF) * 0x010101u;
}

TEST(JpegHead, TheFirstOrientationOtherThanOneCountsAsTheLoaderReadsIt) {
  struct Case {
    const char* name;
    std::vector<std::string> segments;
    int32_t orientation;
  };
  // A 1 doesn't end the search: the pair 1, 3 gives 3. A 9 lies outside 1 to 8 and leaves the
  // default 1. XMP shares marker 0xE1 with EXIF, so the marker alone must not make a segment
  // count.
  const Case cases[] = {
      {"none", {}, 1},
      {"one EXIF", {testing::ExifSegment(6, "cam")}, 6},
      {"big-endian", {testing::ExifSegment(8, "cam", true)}, 8},
      {"first says 1, second 3", {testing::ExifSegment(1, "a"), testing::ExifSegment(3, "b")}, 3},
      {"out of range", {testing::ExifSegment(9, "cam")}, 1},
      {"XMP only", {testing::MarkerSegment(0xE1, "http://ns.adobe.com/xap/1.0/")}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::JpegSpec spec;
    spec.width = 16;
    spec.height = 16;
    spec.segments = c.segments;
    const std::vector<uint8_t> jpeg = Bytes(testing::MakeJpeg(spec, Gray));
    JpegHead head;
    ASSERT_TRUE(ReadJpegHead(jpeg, &head));
    EXPECT_EQ(head.orientation, c.orientation);
    EXPECT_FALSE(head.progressive);
    // The list ends with the start of scan, after which compressed data follows instead of further
    // header segments.
    EXPECT_EQ(head.segments.back().marker, kMarkerSos);
  }
}

TEST(JpegHead, DamagedStreamsAreRefused) {
  testing::JpegSpec spec;
  const std::string whole = testing::MakeJpeg(spec, Gray);
  std::string badLength = whole;
  // The two-byte start marker and the segment's own marker fill bytes 0 to 3, so the big-endian
  // length sits at 4 and 5. Setting both to 0xFF makes it 65535.
  badLength[4] = '\xFF';  // the JFIF segment claims to run past the end
  badLength[5] = '\xFF';
  for (const std::string& bad : {std::string("\xFF\xD8"), whole.substr(0, 30), badLength,
                                 std::string("GIF89a"), std::string()}) {
    JpegHead head;
    EXPECT_FALSE(ReadJpegHead(Bytes(bad), &head)) << bad.size() << " bytes";
  }
}

TEST(JpegHead, OrientationRewrittenInPlaceInBothByteOrders) {
  for (const bool big : {false, true}) {
    testing::JpegSpec spec;
    // Both EXIF segments hold something other than 1, hence the count of 2 below.
    spec.segments = {testing::ExifSegment(6, "camera", big), testing::ExifSegment(7, "x", big),
                     testing::MarkerSegment(0xFE, "a comment, left alone")};
    const std::string source = testing::MakeJpeg(spec, Gray);
    std::vector<uint8_t> jpeg = Bytes(source);
    EXPECT_EQ(RewriteOrientationUpright(jpeg), 2);
    std::string expected = source;
    // Each replacement differs from its source in the orientation alone, so the length stays the
    // same and the comparison covers the untouched bytes too. If a segment weren't found,
    // replace() would throw on npos.
    for (const auto& [from, to] :
         {std::pair{testing::ExifSegment(6, "camera", big), testing::ExifSegment(1, "camera", big)},
          std::pair{testing::ExifSegment(7, "x", big), testing::ExifSegment(1, "x", big)}}) {
      expected.replace(expected.find(from), from.size(), to);
    }
    EXPECT_EQ(std::string(jpeg.begin(), jpeg.end()), expected);
  }
}

TEST(JpegHead, QualityIsEstimatedFromTheLuminanceTable) {
  // The estimate has to give back the exact setting the encoder was given, with no tolerance, from
  // 10 up to 100.
  for (const int quality : {10, 35, 50, 75, 87, 90, 95, 100}) {
    testing::JpegSpec spec;
    spec.quality = quality;
    const std::vector<uint8_t> jpeg = Bytes(testing::MakeJpeg(spec, Gray));
    JpegHead head;
    ASSERT_TRUE(ReadJpegHead(jpeg, &head));
    EXPECT_EQ(EstimateQuality(jpeg, head), quality);
  }
}

}  // namespace
}  // namespace lienzo::asshown
