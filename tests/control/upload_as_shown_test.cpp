// uploadAsShown of other pictures, with nothing to turn, through PHP's
// multipart parser, and when it fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/gdi_testing.h"
#include "tests/control/upload_as_shown_fixture.h"
#include "tests/support/picture_codecs.h"
#include "tests/support/sha256.h"

namespace lienzo::testing {
namespace {

// --- pictures that are not JPEG -------------------------------------------------

struct PngCase {
  const char* name;
  const char* file;
  // Passed to rotate in this order, one call per text. The test skips a null entry, so a case with
  // a single step fills the second place with nullptr.
  const char* rotateText[2];
  // The one operation the steps add up to, applied to the untouched pixels to get the expected
  // ones.
  Op op;
};

void PrintTo(const PngCase& c, std::ostream* os) {
  *os << c.name;
}

// Joins the base fixture to a parameter, so each case runs with its own capturing server and its
// own check for files left behind.
class OtherFormats : public UploadAsShownTest, public ::testing::WithParamInterface<PngCase> {};

TEST_P(OtherFormats, ArriveAsPngWithExactlyTheTurnedPixels) {
  const PngCase& c = GetParam();
  // The sides differ, so a quarter turn must arrive as 30 x 40; with a square source, swapped
  // sides would go unseen.
  const int32_t w = 40, h = 30;
  const std::string path = dir_.File(c.file);
  WriteBmp(path, w, h, PatternColour);
  // A .png name replaces the BMP just written at the same path. Both formats therefore start from
  // the same PatternColour pixels and share the expectation built further down.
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
  // The order of the calls counts. After 90 the source's top left pixel sits at (29, 0); vertical
  // then takes it to (29, 39), which is Transverse, while horizontal would take it to (0, 0),
  // which is Transpose.
  for (const char* t : c.rotateText)
    if (t != nullptr) Apply({Rotate(t)});

  const Part part = ParseSinglePart(Sent("uploadAsShown"));
  EXPECT_EQ(part.contentType, "image/png");
  // Only the extension changes: what follows the first dot gives way to png, so scan.bmp is
  // expected as scan.png in the same folder and drawing.png keeps its name.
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

TEST_F(UploadAsShownTest, APngWithTransparencyKeepsItsAlpha) {
  Image img;
  img.width = 24;
  img.height = 16;
  img.channels = 4;
  // The colours stay within a byte (x * 10 reaches 230, y * 15 reaches 225), while alpha wraps: at
  // (16, 0) it is 256 & 0xFF = 0 again. Alpha varies along both axes, so a wrong turn of that
  // channel alone would show.
  for (int32_t y = 0; y < img.height; ++y)
    for (int32_t x = 0; x < img.width; ++x)
      img.px.insert(img.px.end(), {static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 15), 90,
                                   static_cast<uint8_t>((x * 16 + y * 3) & 0xFF)});
  const std::string path = dir_.File("overlay.png");
  WriteFileBytes(path, EncodeTestPng(img));
  Show(path);
  Apply({Rotate("270")});
  const Part part = ParseSinglePart(Sent("uploadAsShown"));
  EXPECT_EQ(part.contentType, "image/png");
  const Image received = DecodePng(part.content);
  ASSERT_EQ(received.channels, 4) << "the alpha channel went out";
  EXPECT_EQ(Compare(received, TurnImage(img, Rot270)).max, 0);
}

// --- nothing to turn: upload's request ---------------------------------------------

TEST_F(UploadAsShownTest, WithNothingTurnedTheRequestIsUploadsByteForByte) {
  JpegSpec spec;
  // Orientation 1 is EXIF's upright, so the file itself asks for no turn and only the steps count.
  spec.segments = Metadata(1);
  struct Case {
    const char* name;
    std::string file;
    // Empty selects a 20 x 10 BMP from WriteBmp in the loop below.
    std::string bytes;
    std::vector<Step> steps;
  };
  // The turned JPEG's steps cancel out: 180 takes (x, y) to (W-1-x, H-1-y), vertical takes that to
  // (W-1-x, y), and horizontal goes back to (x, y). What counts is the net turn, not whether
  // rotate was called. The text file belongs here too, since a file that is no picture still goes
  // out when there is no turn to apply.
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
    // Sent leaves the captured reply as the shown file, so without this upload would send that
    // reply instead of the source.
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
  // Together these make a transpose, not an identity. If it stuck to the second file, that file
  // would go out as a PNG and differ from upload's request.
  Apply({kR90, kHorizontal});
  ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(second)}).ok());
  const std::string asShown = Sent("uploadAsShown");
  ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(second)}).ok());
  EXPECT_EQ(asShown, Sent("upload"));
}

// A picture a completion shows is shown upright, so it starts with no turn:
// neither a turn made during its download nor one made before the upload
// whose reply it is goes with it.
TEST_F(UploadAsShownTest, APictureAResponseShowsStartsWithNoTurn) {
  const std::string first = dir_.File("first.bmp");
  WriteBmp(first, 20, 10, PatternColour);
  const std::string served = ServePicture("reply.bmp", 12, 8);
  TestServer files = TestServer::StaticFiles(web_.path());
  TestServer slow = TestServer::Fault();
  // An upload whose reply is a picture: the POST is sent on to the picture.
  const std::string toPicture = slow.Url("/redirect-to?url=" + files.Url("/reply.bmp"));

  // Turned while the download of the next picture runs.
  Show(first);
  Apply({kR90});
  ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(files.Url("/reply.bmp"))}).ok());
  // mostrarFoto has returned with the download still running, so this turn falls between the call
  // and the arrival of the picture, which PumpUntilIdle then brings in.
  Apply({kR90});
  ASSERT_TRUE(PumpUntilIdle());
  ASSERT_EQ(control().Call("getFile").value, rt::Variant(DownloadFile()));
  EXPECT_TRUE(vv().shownTurn() == gdi::kIdentity);
  // Sent as it is shown: upright, the downloaded file's own bytes.
  EXPECT_EQ(ParseSinglePart(Sent("uploadAsShown")).content, served);

  // Turned before an upload whose reply is a picture.
  Deliver({{"path", first}, {"uploadURL", toPicture}});
  Apply({kR90});
  // No pump is needed here: upload returns after the reply has been stored and shown.
  ASSERT_TRUE(control().Call("upload").ok());
  ASSERT_EQ(ReadFileBytes(DownloadFile()), served) << "the reply is the picture";
  ASSERT_EQ(control().Call("getFile").value, rt::Variant(DownloadFile()));
  EXPECT_TRUE(vv().shownTurn() == gdi::kIdentity);
}

TEST_F(UploadAsShownTest, OnlyTransformsThatWereDrawnOnTheShownFileCount) {
  const std::string first = dir_.File("first.bmp");
  const std::string second = dir_.File("second.bmp");
  WriteBmp(first, 20, 10, PatternColour);
  WriteBmp(second, 12, 8, PatternColour);

  // The engine could not set up: nothing was turned, so nothing is.
  Show(first);
  // rotate still reports success when its setup fails, so its result cannot tell whether a turn
  // was noted; the bytes sent afterwards can.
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
  // Tracing has to be on for this, because the hook runs while a trace box is open. mostrarFoto
  // therefore changes the shown file before rotate has returned.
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
    // The same turn is made twice, once for the capturing server and once for PHP. The sizes and
    // hashes compared below agree only if turning one file gives the same bytes both times.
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
  // The lengths 7 and 28 are spelled out because these literals hold zero bytes, where a string
  // built from a plain C pointer would end.
  const std::string kArithmeticGiant =
      std::string("\xFF\xD8\xFF\xDB\x00\x43\x00", 7) + std::string(64, '\x01') +
      std::string(
          "\xFF\xCA\x00\x0B\x08\x40\x00\x40\x00\x01\x01\x11\x00"
          "\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00\x00\x00\x00\xFF\xD9",
          28);
  struct Case {
    const char* name;
    std::string bytes;
    int32_t number;
  };
  const Case cases[] = {
      {"not a picture", "just text, no picture", 481},
      {"JPEG cut short", whole.substr(0, whole.size() / 2), 481},
      {"JPEG whose markers are damaged", whole.substr(0, 40), 481},
      // 16384 x 16384, progressive and arithmetic-coded, in 100 bytes: the
      // display refuses it (its coefficients would take 512 MiB), so does this.
      {"JPEG the display refuses for its size", kArithmeticGiant, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File("broken.jpg");
    WriteFileBytes(path, c.bytes);
    Show(path);
    // The turn is what brings the failure out: with nothing turned, a file that is no picture is
    // sent as it stands. rotate itself succeeds on these files.
    Apply({Rotate("90")});
    const rt::InvokeResult r = control().Call("uploadAsShown");
    EXPECT_EQ(r.number, c.number);
    EXPECT_NE(r.description.find(path), std::string::npos) << r.description;
    EXPECT_FALSE(DownloadExists()) << "nothing was sent, so no reply was stored";
    // The failed call must not leave the control marked as sending, since an upload begun during
    // another is refused.
    EXPECT_FALSE(vv().uploading());
  }
}

TEST_F(UploadAsShownTest, AFolderThatTakesNoFileFailsTheCall) {
  const std::string path = dir_.File("scan.bmp");
  WriteBmp(path, 20, 10, PatternColour);
  Show(path);
  Apply({Rotate("90")});
  // This path names a regular file. No file can be created beneath it, whatever rights the test
  // runs with.
  const std::string notAFolder = dir_.File("scan.bmp");
  // Changed only after the picture was shown and turned, so the failure comes from the upload and
  // not from an earlier step.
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
  // With a file shown and a turn to apply, what the call lacks is uploadURL. TearDown then
  // confirms that no turned file was left.
  Apply({Rotate("90")});
  const rt::InvokeResult r = control().Call("uploadAsShown");
  EXPECT_EQ(r.number, 5);
  EXPECT_FALSE(DownloadExists());
}

}  // namespace
}  // namespace lienzo::testing
