// uploadAsShown against real servers: the capturing route of the fault
// server (which answers with the request's own body, so the stored reply is
// exactly what was sent) and PHP's multipart parser. What arrives is checked
// with codecs of the test's own: DCT coefficients for the lossless turns,
// decoded pixels for the rest.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>

#include "platform/gdi/gdi_testing.h"
#include "tests/control/network_fixture.h"
#include "tests/support/picture_codecs.h"
#include "tests/support/sha256.h"

namespace lienzo::testing {
namespace {

// A way the user turns the picture: a menu item by name, or rotate's text.
struct Step {
  enum { Menu, Rotate } by;
  const char* name;
};

// A gradient that tells every turn and mirror apart, with a fine checker on
// top so the blocks carry high frequencies too.
uint32_t Textured(int32_t x, int32_t y) {
  const uint32_t r = static_cast<uint32_t>(x * 255 / 63) & 0xFF;
  const uint32_t g = static_cast<uint32_t>(y * 255 / 47) & 0xFF;
  const uint32_t b = ((x / 3 + y / 3) % 2) ? 200u : 40u;
  return r << 16 | g << 8 | b;
}

// Smooth only: what survives being encoded twice with little change.
uint32_t Smooth(int32_t x, int32_t y) {
  return static_cast<uint32_t>((x * 4) & 0xFF) << 16 | static_cast<uint32_t>((y * 4) & 0xFF) << 8 |
         static_cast<uint32_t>((x + y) & 0xFF);
}

const char* kMake = "Lienzo test camera";

// Segments every source JPEG carries: EXIF, XMP, an ICC-like APP2, a comment.
std::vector<std::string> Metadata(int orientation, bool bigEndian = false) {
  return {ExifSegment(orientation, kMake, bigEndian),
          MarkerSegment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta/>"),
          MarkerSegment(0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(40, 'p')),
          MarkerSegment(0xFE, "shot for the as-shown tests")};
}

std::map<std::string, std::string> ParseReply(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) out[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return out;
}

class UploadAsShownTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    capture_.emplace(TestServer::Fault());
  }
  void TearDown() override {
    capture_.reset();
    EXPECT_EQ(LeftoverFiles(), std::vector<std::string>{}) << "a turned file was left behind";
    NetworkTest::TearDown();
  }

  // Shows `path` with the capturing server as the upload address.
  void Show(const std::string& path, bool trace = false) {
    std::map<std::string, std::string> props{{"path", path},
                                             {"uploadURL", capture_->Url("/mirror")}};
    if (trace) props["debug"] = "True";
    Deliver(props);
  }
  void Apply(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      if (s.by == Step::Menu) {
        site_.popupChoice = s.name;
        control().MouseUp(2, 5, 5);
      } else {
        ASSERT_TRUE(control().Call("rotate", {rt::Variant(s.name)}).ok());
      }
    }
  }
  // The whole request body the method sent.
  std::string Sent(const char* method) {
    const rt::InvokeResult r = control().Call(method);
    EXPECT_TRUE(r.ok()) << r.number << " " << r.description;
    return DownloadExists() ? ReadFileBytes(DownloadFile()) : std::string();
  }
  // Files in the control's folder other than the sources and the reply.
  std::vector<std::string> LeftoverFiles() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.path().c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.find("as-shown") != std::string::npos) names.push_back(n);
    }
    closedir(d);
    return names;
  }

  std::optional<TestServer> capture_;
};

// --- the eight turns of a JPEG, lossless -----------------------------------

struct TurnCase {
  const char* name;
  std::vector<Step> steps;
  Op expected;
};

void PrintTo(const TurnCase& c, std::ostream* os) {
  *os << c.name;
}

class JpegTurns : public UploadAsShownTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(JpegTurns, ArriveTurnedInTheDctDomainWithEveryMarker) {
  const TurnCase& c = GetParam();
  JpegSpec spec;  // 64 x 48, 4:2:0: whole MCUs
  spec.segments = Metadata(1);
  const std::string source = MakeJpeg(spec, Textured);
  const std::string path = dir_.File("photo.jpg");
  WriteFileBytes(path, source);
  Show(path);
  Apply(c.steps);

  const std::string body = Sent("uploadAsShown");
  ASSERT_FALSE(body.empty());
  if (c.expected == Op::Identity) {
    Show(path);
    EXPECT_EQ(body, Sent("upload")) << "nothing to turn: upload's request, byte for byte";
    return;
  }
  const Part part = ParseSinglePart(body);
  EXPECT_EQ(part.contentType, "image/jpeg");
  EXPECT_EQ(part.fileName, path);
  EXPECT_EQ(CompareTurnedCoefficients(ReadCoefficients(source), ReadCoefficients(part.content),
                                      c.expected),
            "");
  // Decoded, the two differ only by the rounding of the inverse DCT, which is
  // not the same along rows and columns (at most 3 in libjpeg's).
  const Difference d = Compare(DecodeJpeg(part.content), TurnImage(DecodeJpeg(source), c.expected));
  EXPECT_LE(d.max, 4);
  EXPECT_EQ(MetadataSegments(part.content), MetadataSegments(source));
}

std::string TurnCaseName(const ::testing::TestParamInfo<TurnCase>& info) {
  return info.param.name;
}

using enum Op;
const Step kR90{Step::Menu, "r90"}, kR180{Step::Menu, "r180"}, kR270{Step::Menu, "r270"},
    kHorizontal{Step::Menu, "horizontal"}, kVertical{Step::Menu, "vertical"};
Step Rotate(const char* text) {
  return {Step::Rotate, text};
}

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
  int32_t hSamp, vSamp;     // of the luminance, as received
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
  *os << c.name;
}

class UnalignedJpeg : public UploadAsShownTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(UnalignedJpeg, KeepsEveryEdgePixel) {
  const EdgeCase& c = GetParam();
  JpegSpec spec;
  spec.width = c.width;
  spec.height = c.height;
  spec.sampling = c.sampling;
  spec.quality = 87;
  spec.segments = Metadata(1);
  const std::string source = MakeJpeg(spec, Smooth);
  const std::string path = dir_.File("edge.jpg");
  WriteFileBytes(path, source);
  Show(path, /*trace=*/true);
  if (c.rotateText != nullptr) {
    Apply({Rotate(c.rotateText)});
  } else {
    Apply({Rotate("90"), Rotate("horizontal")});
  }
  site_.boxes.clear();

  const Part part = ParseSinglePart(Sent("uploadAsShown"));
  EXPECT_EQ(part.contentType, "image/jpeg");
  const Coefficients received = ReadCoefficients(part.content);
  const Coefficients original = ReadCoefficients(source);
  ASSERT_EQ(received.width, SwapsSides(c.op) ? c.height : c.width) << "no edge pixel dropped";
  ASSERT_EQ(received.height, SwapsSides(c.op) ? c.width : c.height);
  EXPECT_EQ(received.components[0].hSamp, c.hSamp);
  EXPECT_EQ(received.components[0].vSamp, c.vSamp);
  EXPECT_EQ(MetadataSegments(part.content), MetadataSegments(source));

  const std::vector<std::string> texts = site_.BoxTexts();
  const bool traced = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.rfind("La imagen no ocupa bloques enteros", 0) == 0;
  });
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
  const Difference d = Compare(DecodeJpeg(part.content), TurnImage(DecodeJpeg(source), c.op));
  EXPECT_LT(d.mean, 1.5);
  EXPECT_LE(d.max, 24);
}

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
    std::vector<std::string> expected = MetadataSegments(source);
    std::replace(expected.begin(), expected.end(), ExifSegment(6, kMake, big),
                 ExifSegment(1, kMake, big));
    EXPECT_EQ(MetadataSegments(part.content), expected) << "orientation 1, everything else kept";

    // Turned back by the user to the file's own position: the same bytes but
    // for the orientation, which no longer applies.
    Show(path);
    Apply({Rotate("270")});
    const Part back = ParseSinglePart(Sent("uploadAsShown"));
    std::string unturned = source;
    const std::string exif6 = ExifSegment(6, kMake, big);
    unturned.replace(unturned.find(exif6), exif6.size(), ExifSegment(1, kMake, big));
    EXPECT_EQ(back.content, unturned);
  }
}

// --- pictures that are not JPEG -------------------------------------------------

struct PngCase {
  const char* name;
  const char* file;
  const char* rotateText[2];
  Op op;
};

void PrintTo(const PngCase& c, std::ostream* os) {
  *os << c.name;
}

class OtherFormats : public UploadAsShownTest, public ::testing::WithParamInterface<PngCase> {};

TEST_P(OtherFormats, ArriveAsPngWithExactlyTheTurnedPixels) {
  const PngCase& c = GetParam();
  const int32_t w = 40, h = 30;
  const std::string path = dir_.File(c.file);
  WriteBmp(path, w, h, PatternColour);
  if (std::string(c.file).ends_with(".png")) {
    // The same pixels as PNG, written by the test's own encoder.
    Image img;
    img.width = w;
    img.height = h;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const gdi::COLORREF col = PatternColour(x, y);
        img.px.insert(img.px.end(),
                      {gdi::GetRValue(col), gdi::GetGValue(col), gdi::GetBValue(col)});
      }
    WriteFileBytes(path, EncodeTestPng(img));
  }
  Show(path);
  for (const char* t : c.rotateText)
    if (t != nullptr) Apply({Rotate(t)});

  const Part part = ParseSinglePart(Sent("uploadAsShown"));
  EXPECT_EQ(part.contentType, "image/png");
  EXPECT_EQ(part.fileName,
            dir_.File(std::string(c.file).substr(0, std::string(c.file).find('.')) + ".png"));
  Image original;
  original.width = w;
  original.height = h;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const gdi::COLORREF col = PatternColour(x, y);
      original.px.insert(original.px.end(),
                         {gdi::GetRValue(col), gdi::GetGValue(col), gdi::GetBValue(col)});
    }
  const Difference d = Compare(DecodePng(part.content), TurnImage(original, c.op));
  EXPECT_EQ(d.max, 0) << "lossless";
}

INSTANTIATE_TEST_SUITE_P(
    PngAndBmp, OtherFormats,
    ::testing::Values(PngCase{"PngQuarterTurn", "drawing.png", {"90", nullptr}, Rot90},
                      PngCase{"PngTransverse", "drawing.png", {"90", "vertical"}, Transverse},
                      PngCase{"BmpMirror", "scan.bmp", {"horizontal", nullptr}, HFlip},
                      PngCase{"BmpCounterClockwise", "scan.bmp", {"270", nullptr}, Rot270},
                      PngCase{"BmpTranspose", "scan.bmp", {"90", "horizontal"}, Transpose}),
    [](const ::testing::TestParamInfo<PngCase>& p) { return std::string(p.param.name); });

// --- nothing to turn: upload's request ---------------------------------------------

TEST_F(UploadAsShownTest, WithNothingTurnedTheRequestIsUploadsByteForByte) {
  JpegSpec spec;
  spec.segments = Metadata(1);
  struct Case {
    const char* name;
    std::string file;
    std::string bytes;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"JPEG", "photo.jpg", MakeJpeg(spec, Textured), {}},
      {"JPEG turned and turned back",
       "photo.jpg",
       MakeJpeg(spec, Textured),
       {Rotate("180"), Rotate("vertical"), Rotate("horizontal")}},
      {"BMP", "scan.bmp", "", {}},
      {"not a picture", "notes.jpg", "just text, no picture", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(c.file);
    if (c.bytes.empty()) {
      WriteBmp(path, 20, 10, PatternColour);
    } else {
      WriteFileBytes(path, c.bytes);
    }
    Show(path);
    Apply(c.steps);
    const std::string asShown = Sent("uploadAsShown");
    Show(path);
    EXPECT_EQ(asShown, Sent("upload"));
  }
}

TEST_F(UploadAsShownTest, ShowingAnotherFileForgetsTheTurns) {
  const std::string first = dir_.File("first.bmp");
  const std::string second = dir_.File("second.bmp");
  WriteBmp(first, 20, 10, PatternColour);
  WriteBmp(second, 12, 8, PatternColour);
  Show(first);
  Apply({kR90, kHorizontal});
  ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(second)}).ok());
  const std::string asShown = Sent("uploadAsShown");
  ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(second)}).ok());
  EXPECT_EQ(asShown, Sent("upload"));
}

TEST_F(UploadAsShownTest, OnlyTransformsThatWereDrawnOnTheShownFileCount) {
  const std::string first = dir_.File("first.bmp");
  const std::string second = dir_.File("second.bmp");
  WriteBmp(first, 20, 10, PatternColour);
  WriteBmp(second, 12, 8, PatternColour);

  // The engine could not set up: nothing was turned, so nothing is.
  Show(first);
  gdi::testing::FailNext(gdi::testing::Call::CreateCompatibleDC);
  ASSERT_TRUE(control().Call("rotate", {rt::Variant("90")}).ok());
  gdi::testing::ClearFailures();
  const std::string afterFailure = Sent("uploadAsShown");
  Show(first);
  EXPECT_EQ(afterFailure, Sent("upload"));

  // Another file shown from inside the transform (from the trace of the
  // resize it causes): the turn was drawn over the other file's picture, and
  // the new file has not been turned.
  Show(first, /*trace=*/true);
  site_.DuringBox(0, [&] { (void)control().Call("mostrarFoto", {rt::Variant(second)}); });
  ASSERT_TRUE(control().Call("rotate", {rt::Variant("90")}).ok());
  ASSERT_EQ(control().Call("getFile").value, rt::Variant(second));
  const std::string nested = Sent("uploadAsShown");
  Show(second);
  EXPECT_EQ(nested, Sent("upload"));
}

// --- a real multipart parser -----------------------------------------------------

TEST_F(UploadAsShownTest, PhpReceivesTheTurnedFileUnderItsTrueNameAndType) {
  TestServer php = TestServer::PhpUpload();
  JpegSpec spec;
  spec.segments = Metadata(1);
  const std::string jpeg = dir_.File("photo.jpg");
  WriteFileBytes(jpeg, MakeJpeg(spec, Textured));
  const std::string bmp = dir_.File("scan.BMP");
  WriteBmp(bmp, 20, 10, PatternColour);
  struct Case {
    std::string path, name, type;
  };
  for (const Case& c :
       {Case{jpeg, "photo.jpg", "image/jpeg"}, Case{bmp, "scan.png", "image/png"}}) {
    SCOPED_TRACE(c.name);
    Show(c.path);
    Apply({kR90});
    const Part captured = ParseSinglePart(Sent("uploadAsShown"));

    Deliver({{"path", c.path}, {"uploadURL", php.Url("/upload.php")}});
    Apply({kR90});
    ASSERT_TRUE(control().Call("uploadAsShown").ok());
    const auto reply = ParseReply(ReadFileBytes(DownloadFile()));
    EXPECT_EQ(reply.at("parts"), "1");
    EXPECT_EQ(reply.at("name"), c.name);
    EXPECT_EQ(reply.at("type"), c.type);
    EXPECT_EQ(reply.at("size"), std::to_string(captured.content.size()));
    EXPECT_EQ(reply.at("sha256"), Sha256Hex(captured.content));
  }
}

// --- failures ------------------------------------------------------------------------

TEST_F(UploadAsShownTest, APictureThatCannotBeTurnedFailsAndSendsNothing) {
  JpegSpec spec;
  const std::string whole = MakeJpeg(spec, Textured);
  struct Case {
    const char* name;
    std::string bytes;
    int32_t number;
  };
  const Case cases[] = {
      {"not a picture", "just text, no picture", 481},
      {"JPEG cut short", whole.substr(0, whole.size() / 2), 481},
      {"JPEG whose markers are damaged", whole.substr(0, 40), 481},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File("broken.jpg");
    WriteFileBytes(path, c.bytes);
    Show(path);
    Apply({Rotate("90")});
    const rt::InvokeResult r = control().Call("uploadAsShown");
    EXPECT_EQ(r.number, c.number);
    EXPECT_NE(r.description.find(path), std::string::npos) << r.description;
    EXPECT_FALSE(DownloadExists()) << "nothing was sent, so no reply was stored";
    EXPECT_FALSE(vv().uploading());
  }
}

TEST_F(UploadAsShownTest, AFolderThatTakesNoFileFailsTheCall) {
  const std::string path = dir_.File("scan.bmp");
  WriteBmp(path, 20, 10, PatternColour);
  Show(path);
  Apply({Rotate("90")});
  const std::string notAFolder = dir_.File("scan.bmp");
  vv().SetFolder(notAFolder);
  const rt::InvokeResult r = control().Call("uploadAsShown");
  EXPECT_EQ(r.number, 53) << "the folder is not there";
  EXPECT_NE(r.description.find(notAFolder), std::string::npos) << r.description;
  EXPECT_FALSE(DownloadExists());
  vv().SetFolder(dir_.path());
}

TEST_F(UploadAsShownTest, TheTurnedFileGoesWhenTheServerRefusesIt) {
  const std::string path = dir_.File("scan.bmp");
  WriteBmp(path, 20, 10, PatternColour);
  Deliver({{"path", path}, {"uploadURL", capture_->Url("/status/500")}});
  Apply({Rotate("90")});
  const rt::InvokeResult r = control().Call("uploadAsShown");
  EXPECT_EQ(r.number, kErrUploadRejected) << r.description;
  EXPECT_EQ(LeftoverFiles(), std::vector<std::string>{});
}

TEST_F(UploadAsShownTest, NoFileShowsTheNoticeAndNoAddressFailsFirst) {
  Deliver({{"debug", "True"}});
  site_.boxes.clear();
  EXPECT_TRUE(control().Call("uploadAsShown").ok());
  EXPECT_EQ(site_.boxes,
            (std::vector<RecordingSite::Box>{{"Entra en uploadAsShown", "Marco Foto", 64},
                                             {" No hay archivo para subir", "Marco Foto", 64}}));
  const std::string path = dir_.File("scan.bmp");
  WriteBmp(path, 20, 10, PatternColour);
  Deliver({{"path", path}});
  Apply({Rotate("90")});
  const rt::InvokeResult r = control().Call("uploadAsShown");
  EXPECT_EQ(r.number, 5);
  EXPECT_FALSE(DownloadExists());
}

}  // namespace
}  // namespace lienzo::testing
