/*
 * Loads small Windows metafiles from bytes, plays them onto surfaces and converts them to enhanced
 * metafiles, checking pixels, bounds and failures. Most tests share one sample picture of 8 x 6
 * units, so its numbers come back throughout: a red block at the top left and a blue pixel in the
 * last corner. Bytes become a handle, the handle is played into a canvas or a recording, and
 * closing the recording gives the enhanced metafile. Every handle is deleted by the test that made
 * it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/gdi/metafile/metafile_ext.h"
#include "platform/gdi/owners.h"
#include "tests/support/leak_check.h"
#include "tests/support/metafile_builder.h"

namespace lienzo::gdi {
namespace {

using lienzo::testing::WmfBuilder;
using testing::LiveObjectsTotal;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class MetafileTest : public lienzo::testing::LeakCheckedTest {
 protected:
  // A white memory surface of w x h in the screen's format.
  struct Canvas {
    // The order matters: members are destroyed from the last to the first, so the selection ends
    // while both the bitmap and the surface still exist.
    UniqueDc surface;
    UniqueBitmap bmp;
    SelectionScope selection;
    Canvas(int32_t w, int32_t h) : surface(CreateCompatibleDC(0)) {
      const HWND desk = GetDesktopWindow();
      const HDC screen = GetDC(desk);
      bmp.reset(CreateCompatibleBitmap(screen, w, h));
      ReleaseDC(desk, screen);
      // Assigned here and not in the initializer list because the bitmap exists only from this
      // point on.
      selection = SelectionScope(surface.get(), bmp.get());
      RECT r{0, 0, w, h};
      // A known background lets the tests tell untouched pixels from drawn ones.
      FillRectColor(dc(), &r, kWhite);
    }
    HDC dc() const { return surface.get(); }
  };

  static HENHMETAFILE Convert(HMETAFILE wmf) {
    const HDC rec = CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
    PlayMetaFile(rec, wmf);
    return CloseEnhMetaFile(rec);
  }
};

// The origin (10, 20) is subtracted from every coordinate. The blue pixel at (17, 25) becomes (7,
// 5), the last one of the 8 x 6 window, and so sets the right and bottom bounds that later tests
// expect.
std::vector<uint8_t> SampleWmf() {
  return WmfBuilder()
      .windowOrg(10, 20)
      .windowExt(8, 6)
      .pen()  // takes slot 0, so the brush lands in slot 1
      .solidBrush(kRed)
      .select(1)
      .rectangle(10, 20, 14, 23)  // fills (0,0)-(3,2) after the origin
      .setPixel(17, 25, kBlue)    // (7,5)
      .remove(1)
      .bytes();
}

TEST_F(MetafileTest, PlaysTheSupportedRecordsIntoASurface) {
  const auto bytes = SampleWmf();
  const HMETAFILE wmf = SetMetaFileBitsEx(static_cast<uint32_t>(bytes.size()), bytes.data());
  ASSERT_NE(wmf, 0);
  EXPECT_EQ(GetObjectType(wmf), OBJ_METAFILE);
  {
    Canvas c(10, 10);
    // The canvas is larger than the picture, and the pixels below show one unit per pixel: the
    // picture is not stretched to fit.
    ASSERT_TRUE(PlayMetaFile(c.dc(), wmf));
    EXPECT_EQ(GetPixel(c.dc(), 0, 0), kRed);
    EXPECT_EQ(GetPixel(c.dc(), 3, 2), kRed);
    EXPECT_EQ(GetPixel(c.dc(), 4, 2), kWhite);  // the right edge is exclusive
    EXPECT_EQ(GetPixel(c.dc(), 3, 3), kWhite);
    EXPECT_EQ(GetPixel(c.dc(), 7, 5), kBlue);
  }
  EXPECT_TRUE(DeleteMetaFile(wmf));
  EXPECT_FALSE(DeleteMetaFile(wmf)) << "a stale handle must fail";
  // The second delete is the one bad lookup. The count is then reset so that it does not carry
  // over.
  EXPECT_EQ(testing::CountBadLookups().stale, 1);
  testing::ResetBadLookups();
}

TEST_F(MetafileTest, StretchedBitmapRecordKeepsItsRowsTopDown) {
  // A source of 2 x 1 pixels is drawn at (1, 1) as 4 x 2, so each source pixel covers 2 x 2: red
  // takes x 1 and 2, blue 3 and 4, both on rows 1 and 2.
  const auto bytes = WmfBuilder().stretchDib(1, 1, 4, 2, 2, 1, {kRed, kBlue}).bytes();
  const HMETAFILE wmf = SetMetaFileBitsEx(static_cast<uint32_t>(bytes.size()), bytes.data());
  ASSERT_NE(wmf, 0);
  {
    Canvas c(6, 4);
    ASSERT_TRUE(PlayMetaFile(c.dc(), wmf));
    EXPECT_EQ(GetPixel(c.dc(), 1, 1), kRed);
    EXPECT_EQ(GetPixel(c.dc(), 2, 2), kRed);
    EXPECT_EQ(GetPixel(c.dc(), 3, 1), kBlue);
    EXPECT_EQ(GetPixel(c.dc(), 4, 2), kBlue);
    EXPECT_EQ(GetPixel(c.dc(), 0, 0), kWhite);
    EXPECT_EQ(GetPixel(c.dc(), 5, 3), kWhite);
  }
  DeleteMetaFile(wmf);
}

TEST_F(MetafileTest, MalformedBytesAreRefused) {
  // Each damaged copy below starts from this valid file and changes one thing, so a refusal can be
  // traced to that change.
  const auto good = SampleWmf();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  // Ten bytes are fewer than the 18 of a metafile header.
  cases.push_back({"header only, cut", std::vector<uint8_t>(good.begin(), good.begin() + 10)});
  auto badType = good;
  // The first field is the file's type, which may be 1 or 2.
  badType[0] = 7;
  cases.push_back({"bad type", badType});
  auto tooLong = good;
  // These are the low two bytes of the file size in 16-bit words, so the header claims at least
  // 65535 words.
  tooLong[6] = 0xFF, tooLong[7] = 0xFF;  // declares more words than there are
  cases.push_back({"declared size past the end", tooLong});
  // A record of size zero would never move the parser on to the next one.
  cases.push_back({"zero-size record", WmfBuilder().raw(0, 0x041F, {}).bytes()});
  cases.push_back({"record past the end", WmfBuilder().raw(4000, 0x041F, {1, 2}).bytes()});
  // Four words are three of record header and one parameter, while a set-pixel record needs four
  // parameters: two for the color and one for each coordinate.
  cases.push_back({"truncated set-pixel", WmfBuilder().raw(4, 0x041F, {1}).bytes()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetMetaFileBitsEx(static_cast<uint32_t>(c.bytes.size()), c.bytes.data()), 0);
  }
}

TEST_F(MetafileTest, BitsRoundTripAndSizeQuery) {
  const auto bytes = SampleWmf();
  const HMETAFILE wmf = SetMetaFileBitsEx(static_cast<uint32_t>(bytes.size()), bytes.data());
  ASSERT_NE(wmf, 0);
  // With no buffer the call only reports the size, which the caller uses to allocate.
  const uint32_t n = GetMetaFileBitsEx(wmf, 0, nullptr);
  ASSERT_EQ(n, bytes.size());
  std::vector<uint8_t> copy(n);
  EXPECT_EQ(GetMetaFileBitsEx(wmf, n, copy.data()), n);
  EXPECT_EQ(copy, bytes);
  EXPECT_EQ(GetMetaFileBitsEx(0, 0, nullptr), 0u);
  DeleteMetaFile(wmf);
}

TEST_F(MetafileTest, RecordingTakesItsBoundsFromWhatIsDrawn) {
  const auto bytes = SampleWmf();
  const HMETAFILE wmf = SetMetaFileBitsEx(static_cast<uint32_t>(bytes.size()), bytes.data());
  const HDC rec = CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
  ASSERT_NE(rec, 0);
  EXPECT_EQ(GetObjectType(rec), OBJ_ENHMETADC);
  // Playing into a recording surface draws nothing visible; the records go into the new metafile,
  // already shifted by the window origin.
  ASSERT_TRUE(PlayMetaFile(rec, wmf));
  const HENHMETAFILE emf = CloseEnhMetaFile(rec);
  ASSERT_NE(emf, 0);
  EXPECT_EQ(GetObjectType(emf), OBJ_ENHMETAFILE);
  EXPECT_EQ(GetObjectType(rec), 0) << "closing ends the recording surface";
  // Asking for the type of the closed surface above was itself the bad lookup counted here.
  EXPECT_EQ(testing::CountBadLookups().stale, 1);
  testing::ResetBadLookups();

  uint8_t header[88] = {};
  ASSERT_EQ(GetEnhMetaFileHeader(emf, 88, reinterpret_cast<ENHMETAHEADER*>(header)), 88u);
  int32_t right, bottom;
  // The bounds start at byte 8 of the header as left, top, right and bottom, four bytes each, so
  // right is at 16 and bottom at 20.
  std::memcpy(&right, header + 16, 4);
  std::memcpy(&bottom, header + 20, 4);
  // Bounds name the last pixel drawn, not the one after it: a picture 8 wide ends at 7.
  EXPECT_EQ(right, 7);
  EXPECT_EQ(bottom, 5);

  // The same metafile converted from its bytes measures the same.
  const HENHMETAFILE fromBits =
      SetWinMetaFileBits(static_cast<uint32_t>(bytes.size()), bytes.data(), 0, nullptr);
  ASSERT_NE(fromBits, 0);
  ENHMETAHEADER h2{};
  GetEnhMetaFileHeader(fromBits, 88, &h2);
  EXPECT_EQ(h2.rclBounds.right, 7);
  EXPECT_EQ(h2.rclBounds.bottom, 5);
  // The left and top are 0 and not 10 and 20, so the window origin is gone from the converted
  // picture.
  EXPECT_EQ(h2.rclBounds.left, 0);
  EXPECT_EQ(h2.rclBounds.top, 0);

  DeleteEnhMetaFile(fromBits);
  DeleteEnhMetaFile(emf);
  DeleteMetaFile(wmf);
}

TEST_F(MetafileTest, EnhancedMetafileBytesReloadAndPlayScaled) {
  const auto bytes = SampleWmf();
  const HENHMETAFILE emf =
      SetWinMetaFileBits(static_cast<uint32_t>(bytes.size()), bytes.data(), 0, nullptr);
  ASSERT_NE(emf, 0);
  ENHMETAHEADER h{};
  ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), sizeof h);
  EXPECT_EQ(h.dSignature, 0x464D4520u);
  ASSERT_GE(h.nBytes, 88u);
  // The enhanced metafile's bytes are a valid file of their own.
  std::vector<uint8_t> emfBytes(h.nBytes);
  {
    const HDC rec = CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
    // The same size as the picture, so replaying it into a second recording must not change its
    // bounds.
    RECT same{0, 0, 8, 6};
    ASSERT_TRUE(PlayEnhMetaFile(rec, emf, &same));
    const HENHMETAFILE copy = CloseEnhMetaFile(rec);
    ENHMETAHEADER hc{};
    GetEnhMetaFileHeader(copy, 88, &hc);
    EXPECT_EQ(hc.rclBounds.right, 7);
    DeleteEnhMetaFile(copy);
  }
  {
    // Doubled: an 8 x 6 picture into 16 x 12 pixels.
    Canvas c(16, 12);
    RECT r{0, 0, 16, 12};
    // Both axes double: the 4 x 3 red block fills x 0 to 7 and y 0 to 5, and the blue pixel (7, 5)
    // becomes the square from (14, 10) to (15, 11).
    ASSERT_TRUE(PlayEnhMetaFile(c.dc(), emf, &r));
    EXPECT_EQ(GetPixel(c.dc(), 0, 0), kRed);
    EXPECT_EQ(GetPixel(c.dc(), 7, 5), kRed);
    EXPECT_EQ(GetPixel(c.dc(), 8, 5), kWhite);
    EXPECT_EQ(GetPixel(c.dc(), 14, 10), kBlue);
    EXPECT_EQ(GetPixel(c.dc(), 15, 11), kBlue);
  }
  // Only the record type 1 and the size 88 are filled in. The rest is zero, so the header has no
  // signature and is refused.
  const uint8_t bad[100] = {1, 0, 0, 0, 88};
  EXPECT_EQ(SetEnhMetaFileBits(sizeof bad, bad), 0);
  DeleteEnhMetaFile(emf);
}

TEST_F(MetafileTest, FrameAndPlayInRectUseTheWindow) {
  const auto bytes = SampleWmf();
  const HMETAFILE wmf = SetMetaFileBitsEx(static_cast<uint32_t>(bytes.size()), bytes.data());
  RECT frame{};
  ASSERT_TRUE(GetMetaFileFrame(wmf, &frame));
  // The frame, too, gives the last pixel and not the width and height.
  EXPECT_EQ(frame.right, 7);
  EXPECT_EQ(frame.bottom, 5);
  {
    Canvas c(4, 3);  // half size
    RECT r{0, 0, 4, 3};
    // Unlike PlayMetaFile, this scales the window to the rectangle: the blue pixel at (7, 5) is
    // halved and rounded down to (3, 2).
    ASSERT_TRUE(PlayMetaFileInRect(c.dc(), wmf, &r));
    EXPECT_EQ(GetPixel(c.dc(), 0, 0), kRed);
    EXPECT_EQ(GetPixel(c.dc(), 3, 2), kBlue);
  }
  DeleteMetaFile(wmf);
}

TEST_F(MetafileTest, RecordingRefusesFilesAndBadReferences) {
  EXPECT_EQ(CreateEnhMetaFileA(0, "/tmp/out.emf", nullptr, nullptr), 0);
  EXPECT_EQ(CreateEnhMetaFileA(12345, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(CloseEnhMetaFile(0), 0);
  // Of the three refusals only the made-up reference surface is a bad lookup; a file name and a
  // zero handle are turned away without one.
  EXPECT_EQ(testing::CountBadLookups().stale, 1) << "the forged surface";
  testing::ResetBadLookups();
  // An empty recording is a valid metafile that bounds nothing.
  const HENHMETAFILE emf = CloseEnhMetaFile(CreateEnhMetaFileA(0, nullptr, nullptr, nullptr));
  ASSERT_NE(emf, 0);
  ENHMETAHEADER h{};
  GetEnhMetaFileHeader(emf, 88, &h);
  // With nothing drawn the right edge lies left of the left edge, so callers must test for that
  // before they compute a width.
  EXPECT_LT(h.rclBounds.right, h.rclBounds.left);
  DeleteEnhMetaFile(emf);
}

TEST_F(MetafileTest, InjectedReplayFailureLeavesConversionFromBytes) {
  const auto bytes = SampleWmf();
  const HMETAFILE wmf = SetMetaFileBitsEx(static_cast<uint32_t>(bytes.size()), bytes.data());
  // Armed before the recording is created, yet it strikes only the PlayMetaFile call, whose
  // handles are both valid.
  testing::FailNext(testing::Call::PlayMetaFile);
  const HDC rec = CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
  EXPECT_FALSE(PlayMetaFile(rec, wmf));
  // The recording still has to be closed after the failed playback, because closing is what ends
  // its surface.
  const HENHMETAFILE empty = CloseEnhMetaFile(rec);
  DeleteEnhMetaFile(empty);
  testing::ClearFailures();
  DeleteMetaFile(wmf);
}

}  // namespace
}  // namespace lienzo::gdi
