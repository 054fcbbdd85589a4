// --save writes what the control shows in the format its name asks for, and
// the positional subject, --click with the degree sign and the progress line
// of an upload, all through the real `lienzo`.
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <webp/decode.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/hosts/cli/cli_fixture.h"

namespace lienzo::cli {
namespace {

// The common form of all decoded pictures, so each format can be compared with the reference PNG.
// Sides of 0 mean that decoding failed.
struct Pixels {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // 0x00RRGGBB, top row first
};

// Packs three bytes in the order red, green, blue: 33 66 99 in hex becomes 0x336699.
uint32_t Rgb(const uint8_t* p) {
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// A 24-bit bottom-up BMP, read by hand.
Pixels DecodeBmp(const std::string& bytes) {
  Pixels out;
  // The file header takes 14 bytes and the info header 40, so from 54 bytes on every header field
  // read below lies inside the string.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return out;
  // Reads n bytes, lowest first, by starting at the highest one: 36 00 00 00 in hex gives 0x36,
  // which is 54.
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  const uint32_t offset = le(10, 4);
  const int32_t w = static_cast<int32_t>(le(18, 4)), h = static_cast<int32_t>(le(22, 4));
  // A negative height would mean that rows are stored top first, which the row arithmetic below
  // does not handle.
  if (le(28, 2) != 24 || w <= 0 || h <= 0) return out;
  // Rows are padded to a multiple of 4 bytes: 2 pixels take 6 bytes, and (6 + 3) & ~3 gives 8.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  if (offset + stride * h > bytes.size()) return out;
  out.w = w, out.h = h;
  for (int32_t y = 0; y < h; ++y) {
    // The last row in the file is the top one, so y = 0 reads stored row h - 1.
    const auto* row =
        reinterpret_cast<const uint8_t*>(bytes.data()) + offset + (h - 1 - y) * stride;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = row + 3 * x;
      // BMP stores blue first, so Rgb would swap red and blue here.
      out.px.push_back((uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]);
    }
  }
  return out;
}

// libwebp allocates the RGB buffer and returns null on bad data. The pixels are copied out before
// WebPFree gives the buffer back.
Pixels DecodeWebp(const std::string& bytes) {
  Pixels out;
  int w = 0, h = 0;
  uint8_t* rgb =
      WebPDecodeRGB(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &w, &h);
  if (!rgb) return out;
  out.w = w, out.h = h;
  for (int i = 0; i < w * h; ++i) out.px.push_back(Rgb(rgb + 3 * i));
  WebPFree(rgb);
  return out;
}

// mgr must stay the first member: libjpeg knows only its address, and JpegExit casts that back to
// the whole struct to reach jump.
struct JpegFailure {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which ends the process, so a bad JPEG fails one check and
// not the whole test program. An error_exit handler must not return to libjpeg, hence the jump.
void JpegExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegFailure*>(cinfo->err)->jump, 1);
}

// Only C calls between setjmp and longjmp.
bool DecodeJpegInto(jpeg_decompress_struct* cinfo, JpegFailure* failure, const std::string& bytes,
                    unsigned char* rgb, size_t capacity, int* w, int* h) {
  // The first pass returns 0 and goes on; a jump from JpegExit arrives here again with 1. The
  // decoder and the buffer belong to the caller, so leaving early loses neither.
  if (setjmp(failure->jump)) return false;
  jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(cinfo, TRUE);
  // Must stand between these two calls: reading the header sets a default colour space, and
  // starting the decompression fixes it.
  cinfo->out_color_space = JCS_RGB;
  jpeg_start_decompress(cinfo);
  *w = static_cast<int>(cinfo->output_width), *h = static_cast<int>(cinfo->output_height);
  // The size comes from the file, so it is checked before the first row is written into the
  // caller's buffer.
  if (static_cast<size_t>(*w) * *h * 3 > capacity) return false;
  while (cinfo->output_scanline < cinfo->output_height) {
    // jpeg_read_scanlines advances output_scanline, which both moves this pointer and ends the
    // loop.
    JSAMPROW row = rgb + static_cast<size_t>(cinfo->output_scanline) * *w * 3;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

// maxPixels bounds the buffer. The test passes the pixel count of the reference, so a larger JPEG
// comes back empty.
Pixels DecodeJpeg(const std::string& bytes, size_t maxPixels) {
  Pixels out;
  jpeg_decompress_struct cinfo{};
  JpegFailure failure{};
  // jpeg_std_error fills in every handler, so error_exit is replaced after it. Both come before
  // the decoder is created, since creating it can already report an error.
  cinfo.err = jpeg_std_error(&failure.mgr);
  failure.mgr.error_exit = JpegExit;
  jpeg_create_decompress(&cinfo);
  std::vector<unsigned char> rgb(maxPixels * 3);
  int w = 0, h = 0;
  const bool ok = DecodeJpegInto(&cinfo, &failure, bytes, rgb.data(), rgb.size(), &w, &h);
  // Runs after success and failure alike, as a jump also ends in DecodeJpegInto's return.
  jpeg_destroy_decompress(&cinfo);
  if (!ok) return out;
  out.w = w, out.h = h;
  for (int i = 0; i < w * h; ++i) out.px.push_back(Rgb(rgb.data() + 3 * i));
  return out;
}

// Takes the largest gap of the three channels, not their sum: 0x102030 against 0x0F2A30 differs by
// 1, 10 and 0, so the result is 10.
int ChannelDifference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16}) {
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                     static_cast<int>((b >> shift) & 0xFF)));
  }
  return worst;
}

class CliSaveTest : public CliTest {
 protected:
  // The sides differ, so a quarter turn shows in the size as well as in the pixels.
  static constexpr int kW = 48, kH = 32;
  // Smooth ramps, so the one lossy format can be held to a close match.
  CliSaveTest()
      : CliTest(Bmp24(kW, kH,
                      [](int32_t x, int32_t y) {
                        // Each channel stays within a byte, so none spills into the next: red
                        // reaches 47 * 5 = 235, green 31 * 7 = 217, and blue runs from 97 to 175.
                        return (static_cast<uint32_t>(x * 5) << 16) |
                               (static_cast<uint32_t>(y * 7) << 8) |
                               static_cast<uint32_t>(128 + x - y);
                      }),
                "gradient.bmp") {}
};

TEST_F(CliSaveTest, EveryExtensionHoldsWhatIsShown) {
  // The control's own PNG is the reference: what it shows, turned.
  const std::string reference = dir_.File("shown.png");
  const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
  struct Case {
    const char* name;
    int maxDifference;  // per channel; 0: exact
  };
  const Case kCases[] = {
      {"shown.PNG", 0}, {"shown.bmp", 0}, {"shown.webp", 0}, {"shown.jpg", 12}, {"shown.jpeg", 12},
  };
  // One run does all the saves after a single turn, so every file comes from the same state of the
  // control. No getFile is added, as its line would mix with the PNG on standard output.
  std::vector<std::string> args = {"--size",    size,     picture_, "--call",
                                   "rotate 90", "--save", reference};
  for (const Case& c : kCases) args.insert(args.end(), {"--save", dir_.File(c.name)});
  args.insert(args.end(), {"--save", "-"});
  const RunResult r = Lienzo(dir_, args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Png shown = ReadPng(reference);
  ASSERT_EQ(shown.w, kH) << "the quarter turn swaps the sides";
  ASSERT_EQ(shown.h, kW);
  const Png onStdout = ReadPngBytes(r.out);
  EXPECT_EQ(onStdout.px, shown.px) << "- is PNG on standard output";

  for (const Case& c : kCases) {
    const std::string bytes = ReadFileBytes(dir_.File(c.name));
    const std::string n = c.name;
    Pixels saved;
    if (n.ends_with(".PNG")) {
      const Png png = ReadPngBytes(bytes);
      saved = {png.w, png.h, png.px};
    } else if (n.ends_with(".bmp")) {
      saved = DecodeBmp(bytes);
    } else if (n.ends_with(".webp")) {
      saved = DecodeWebp(bytes);
      // The VP8L chunk marks lossless coding; the exact match alone would not name the cause if
      // this changed.
      EXPECT_NE(bytes.find("VP8L"), std::string::npos) << "lossless WebP";
    } else {
      saved = DecodeJpeg(bytes, shown.px.size());
      EXPECT_EQ(bytes.rfind("\xFF\xD8\xFF", 0), 0u) << n;
    }
    // Equal sides are required before the pixel loop, which uses one index for both pictures.
    ASSERT_EQ(saved.w, shown.w) << n;
    ASSERT_EQ(saved.h, shown.h) << n;
    int worst = 0;
    for (size_t i = 0; i < shown.px.size(); ++i) {
      worst = std::max(worst, ChannelDifference(saved.px[i], shown.px[i]));
    }
    EXPECT_LE(worst, c.maxDifference) << n;
  }
}

// The folder does not exist, so the save fails while running and gives exit code 1; the empty
// output shows that getFile was not reached.
TEST_F(CliSaveTest, ASaveThatCannotBeWrittenFailsTheStepAndLeavesNothing) {
  const std::string target = dir_.File("no-such-folder/out.png");
  const RunResult r = Lienzo(dir_, {picture_, "--save", target, "--call", "getFile"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "lienzo: save " + target + " failed: 75 Path/File access error: cannot write " +
                       target + " (No such file or directory)\n");
  EXPECT_EQ(r.out, "");
  // Any other extension is a bad command line: nothing is run or written.
  const RunResult gif = Lienzo(dir_, {picture_, "--save", dir_.File("out.gif")});
  // 2 is the code for a refused command line, against 1 for a step that failed.
  EXPECT_EQ(gif.exitCode, 2);
  EXPECT_NE(gif.err.find("not \"" + dir_.File("out.gif") + "\""), std::string::npos) << gif.err;
  // ReadFileBytes throws when there is no such file, which proves that nothing was written.
  EXPECT_THROW(ReadFileBytes(dir_.File("out.gif")), std::runtime_error);
}

TEST_F(CliSaveTest, ThePositionalSubjectIsShownLikeThePathProperty) {
  TestServer files = TestServer::StaticFiles(dir_.path());
  TempDir folder;
  // Covers a local file and a URL, since both can be given as the subject.
  for (const std::string& subject : {picture_, files.Url("/gradient.bmp")}) {
    const std::string viaSubject = dir_.File("subject.png"), viaParam = dir_.File("param.png");
    const RunResult a = Lienzo(dir_, {"--folder", folder.path(), subject, "--save", viaSubject});
    const RunResult b =
        Lienzo(dir_, {"--folder", folder.path(), "--param", "path=" + subject, "--save", viaParam});
    ASSERT_EQ(a.exitCode, 0) << subject << ": " << a.err;
    ASSERT_EQ(b.exitCode, 0) << subject << ": " << b.err;
    const Png shownA = ReadPng(viaSubject), shownB = ReadPng(viaParam);
    // No --size is given, so the default width applies.
    EXPECT_EQ(shownA.w, 333) << subject;
    EXPECT_EQ(shownA.px, shownB.px) << subject;
  }
}

TEST_F(CliSaveTest, ClickTakesTheDegreeSignForTheOrdinal) {
  const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
  const std::string byName = dir_.File("name.png"), byDegree = dir_.File("degree.png");
  ASSERT_EQ(Lienzo(dir_, {"--size", size, picture_, "--click", "r270", "--save", byName}).exitCode,
            0);
  const RunResult r =
      Lienzo(dir_, {"--size", size, picture_, "--click", "Rotar 270\u00B0", "--save", byDegree});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadPng(byDegree).px, ReadPng(byName).px);
  // Equal pictures alone would also pass if neither click had turned anything; the swapped width
  // rules that out.
  EXPECT_EQ(ReadPng(byDegree).w, kH);
}

TEST_F(CliSaveTest, ProgressLineOfAnUploadOnATerminal) {
  // The server reads the first part of the body, then nothing for a while:
  // the upload stands part-way long enough for the line to show.
  TestServer fault = TestServer::Fault();
  const size_t size = size_t{24} << 20;
  // The headers still describe a 48 by 32 picture. The zeros added behind it only make the file 24
  // MiB long, so that the upload is far larger than the part the server reads at first.
  std::string big = Bmp24(kW, kH, [](int32_t, int32_t) { return 0x336699u; });
  big.resize(size, '\0');
  const std::string file = dir_.File("big.bmp");
  WriteFileBytes(file, big);
  TempDir folder;
  int exitCode = -1;
  const std::string seen =
      LienzoOnTerminal({"--folder", folder.path(), "--param", "path=" + file, "--param",
                        "uploadURL=" + fault.Url("/sip?first=1048576&pause=2"), "--call", "upload"},
                       &exitCode);
  EXPECT_EQ(exitCode, 3) << "the reply, \"ok\", is no picture: " << seen;
  // "[lienzo] 9.1 MiB of 24.0 MiB  38%  4.5 MiB/s  0:03 left"
  const size_t line = seen.find("\r\x1b[K[lienzo] ");
  // Must stop the test when nothing is found, as substr would throw on npos.
  ASSERT_NE(line, std::string::npos) << seen;
  // Cuts out one drawing of the line, up to the next carriage return. The search starts one
  // further on because the line itself begins with one.
  const std::string first = seen.substr(line, seen.find('\r', line + 1) - line);
  // Speed and percentage vary from run to run, so only the total and the shape of the line are
  // checked.
  EXPECT_NE(first.find(" of 24.0 MiB  "), std::string::npos) << first;
  EXPECT_NE(first.find("%  "), std::string::npos) << first;
  EXPECT_NE(first.find("/s  "), std::string::npos) << first;
  EXPECT_NE(first.find(" left"), std::string::npos) << first;
}

}  // namespace
}  // namespace lienzo::cli
