// Failures of the loader: the right error number for every kind of bad path
// and bad bytes, nothing left behind, and the size bound enforced before
// pixel memory is taken.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/gdi/gdi_access.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/picture/load_picture.h"
#include "tests/platform/picture/pam_reference.h"
#include "tests/support/error_of.h"

namespace lienzo::rt::picture {
namespace {

using lienzo::testing::ErrorOf;

using Bytes = std::vector<uint8_t>;
using testing::FixturePath;
using testing::ReadBytes;

// A fresh directory for one test, deleted with all it holds when the object goes out of scope, so
// paths taken from it are good only during its life.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X's in place, so it needs a mutable string; path_ then takes the
    // finished name.
    std::string tmpl = ::testing::TempDir() + "/lienzo_picture_XXXXXX";
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string p = path_ + "/" + name;
    FILE* f = std::fopen(p.c_str(), "wb");
    // An empty vector may have a null data pointer, so the write is skipped; fopen has already
    // created the file, which is how the empty-file case is made.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }

 private:
  std::string path_;
};

// Little-endian, as BMP, ICO, GIF and RIFF store numbers: 0x1234 becomes 34 12. Like the three
// writers below it overwrites bytes in place, so the buffer must already reach past `at`.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Big-endian, as JPEG and PNG store numbers: 0x1234 becomes 12 34.
void Put16Be(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
void Put32Be(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// The CRC that PNG chunks carry, computed bit by bit with the reflected polynomial. It lets a
// patched header stay valid as a chunk.
uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
  }
  return ~c;
}

// A BMP file header and info header; the caller appends table and bits.
Bytes BmpHeader(int32_t w, int32_t h, uint16_t bpp, uint32_t compression, uint32_t offBits = 54) {
  // 14 bytes of file header and 40 of info header. The fields not set below stay zero, including
  // the file size at offset 2.
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 10, offBits);
  Put32(b, 14, 40);
  Put32(b, 18, uint32_t(w));
  // The cast keeps the two's complement bits, so INT32_MIN is stored as 0x80000000.
  Put32(b, 22, uint32_t(h));
  Put16(b, 26, 1);
  Put16(b, 28, bpp);
  Put32(b, 30, compression);
  return b;
}

// Keeps the leading part, rounded down: 0.7 of 101 bytes leaves 70.
Bytes Cut(Bytes b, double fraction) {
  b.resize(size_t(double(b.size()) * fraction));
  return b;
}

// Cut in the middle of the first chunk of `type` (PNG files carry text chunks
// after the image data, so a plain cut may leave the image whole).
Bytes CutInsidePngChunk(Bytes b, const char* type) {
  // Chunks begin after the 8-byte signature. Each has a 4-byte big-endian length, a 4-byte type,
  // the data and a 4-byte CRC.
  for (size_t at = 8; at + 8 <= b.size();) {
    const uint32_t len =
        uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
    if (std::memcmp(&b[at + 4], type, 4) == 0) {
      // Keeps the length and type fields plus half the data: a chunk declaring 100 bytes ends
      // after 50, with no CRC.
      b.resize(at + 8 + len / 2);
      return b;
    }
    // The 12 covers the length, type and CRC, which the stored length leaves out.
    at += 12 + size_t{len};
  }
  ADD_FAILURE() << "no chunk " << type;
  return b;
}

// Overwrites the dimensions in the first baseline (C0) or progressive (C2) frame header and leaves
// the compressed data alone, so the file declares a size its data does not have.
Bytes WithJpegSize(Bytes b, uint16_t w, uint16_t h) {
  for (size_t i = 2; i + 9 < b.size(); ++i) {
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
      // After the marker come a 2-byte length and a 1-byte precision, so height is at 5 and width
      // at 7; JPEG stores height first.
      Put16Be(b, i + 5, h);
      Put16Be(b, i + 7, w);
      return b;
    }
  }
  ADD_FAILURE() << "no SOF marker";
  return b;
}

// IHDR is always the first chunk, so its fields have fixed offsets: type at 12, width at 16,
// height at 20, CRC at 29.
Bytes WithPngSize(Bytes b, uint32_t w, uint32_t h) {
  Put32Be(b, 16, w);
  Put32Be(b, 20, h);
  // The CRC covers the 4 type bytes and 13 data bytes. Left stale, it could get the file refused
  // for its checksum instead of its size.
  Put32Be(b, 29, Crc32(b.data() + 12, 17));
  return b;
}

// The logical screen size follows the 6-byte signature, width first.
Bytes WithGifScreen(Bytes b, uint16_t w, uint16_t h) {
  Put16(b, 6, w);
  Put16(b, 8, h);
  return b;
}

// The lossless WebP fixture wrapped in an extended header declaring a canvas.
Bytes WebpWithCanvas(const Bytes& simple, uint32_t w, uint32_t h) {
  Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0};
  Bytes vp8x(10, 0);
  // VP8X stores each canvas side less one in 24 bits, so 20000 is written as 19999. The flags byte
  // before them, at offset 20 of the file, stays zero.
  for (int i = 0; i < 3; ++i) vp8x[4 + i] = uint8_t((w - 1) >> (8 * i));
  for (int i = 0; i < 3; ++i) vp8x[7 + i] = uint8_t((h - 1) >> (8 * i));
  out.insert(out.end(), vp8x.begin(), vp8x.end());
  // Skips the fixture's own 12-byte RIFF header and keeps its chunks.
  out.insert(out.end(), simple.begin() + 12, simple.end());
  // The RIFF size does not count the tag and the size field itself, hence the 8.
  Put32(out, 4, uint32_t(out.size() - 8));
  return out;
}

// An icon of one 32-bit image with headers only and no pixels, so a refusal has to come from the
// declared size. For 32767 x 8193 that is 268,460,031 pixels, just over 16384 x 16384 =
// 268,435,456.
Bytes IconWithDib(int32_t w, int32_t h) {
  Bytes b(6 + 16 + 40, 0);
  Put16(b, 2, 1);
  Put16(b, 4, 1);
  Put32(b, 6 + 8, 40);
  // The image starts right after the 6-byte directory header and its single 16-byte entry.
  Put32(b, 6 + 12, 22);
  Put32(b, 22, 40);
  Put32(b, 26, uint32_t(w));
  // An icon's DIB height counts the colour rows and the mask rows together, so 8193 is stored as
  // 16386.
  Put32(b, 30, uint32_t(2 * h));
  Put16(b, 34, 1);
  Put16(b, 36, 32);
  return b;
}

// One row of the table. `make` is a function so that fixtures are read, and failures to patch them
// reported, inside the running test and not while the tests are being registered.
struct BadBytes {
  const char* name;
  std::function<Bytes()> make;
  int32_t error;
};

// The lambdas capture by value because they are called long after this function has returned. To
// add a case, give it a name no other row has, since it becomes part of the test's name.
std::vector<BadBytes> BadInputs() {
  auto fixture = [](const char* n) { return ReadBytes(FixturePath(n)); };
  auto head = [fixture](const char* n, size_t len) {
    Bytes b = fixture(n);
    b.resize(std::min(len, b.size()));
    return b;
  };
  std::vector<BadBytes> v = {
      {"random_bytes",
       [] {
         // The fixed seed gives the same 4096 bytes on every run.
         std::mt19937 rng(7);
         Bytes b(4096);
         for (auto& x : b) x = uint8_t(rng());
         return b;
       },
       err::kInvalidPicture},
      {"text", [] { return Bytes{'h', 'e', 'l', 'l', 'o', '\n'}; }, err::kInvalidPicture},
      {"one_byte", [] { return Bytes{0xFF}; }, err::kInvalidPicture},
      // Headers cut short, one per format.
      {"jpeg_header", [=] { return head("jpeg_baseline.jpg", 40); }, err::kInvalidPicture},
      {"png_header", [=] { return head("png_rgb.png", 20); }, err::kInvalidPicture},
      {"gif_header", [=] { return head("gif_plain.gif", 11); }, err::kInvalidPicture},
      {"webp_header", [=] { return head("webp_lossy.webp", 16); }, err::kInvalidPicture},
      {"bmp_header", [=] { return head("bmp3_24.bmp", 30); }, err::kInvalidPicture},
      {"ico_header", [=] { return head("ico_multi.ico", 14); }, err::kInvalidPicture},
      {"emf_header", [=] { return head("emf_rect.emf", 60); }, err::kInvalidPicture},
      {"wmf_header", [=] { return head("wmf_placeable.wmf", 30); }, err::kInvalidPicture},
      // Pixel data cut short.
      {"jpeg_body", [=] { return Cut(fixture("jpeg_baseline.jpg"), 0.8); }, err::kInvalidPicture},
      {"jpeg_progressive_body", [=] { return Cut(fixture("jpeg_progressive.jpg"), 0.6); },
       err::kInvalidPicture},
      {"png_body", [=] { return CutInsidePngChunk(fixture("png_rgb.png"), "IDAT"); },
       err::kInvalidPicture},
      {"png_interlaced_body",
       [=] { return CutInsidePngChunk(fixture("png_interlaced.png"), "IDAT"); },
       err::kInvalidPicture},
      {"gif_body", [=] { return Cut(fixture("gif_plain.gif"), 0.7); }, err::kInvalidPicture},
      {"webp_body", [=] { return Cut(fixture("webp_lossy.webp"), 0.7); }, err::kInvalidPicture},
      {"bmp_body", [=] { return Cut(fixture("bmp3_24.bmp"), 0.9); }, err::kInvalidPicture},
      {"bmp_rle_without_end", [=] { return Cut(fixture("bmp_rle4.bmp"), 0.95); },
       err::kInvalidPicture},
      {"ico_mask", [=] { return Cut(fixture("ico_24_mask.ico"), 0.97); }, err::kInvalidPicture},
      // Malformed BMP headers.
      {"bmp_offset_past_end",
       [] {
         Bytes b = BmpHeader(2, 2, 24, 0, 5000);
         // 54 bytes of header and two rows of 6 bytes padded to 8: the pixels are complete, and
         // only the offset of 5000 points outside.
         b.resize(54 + 16);
         return b;
       },
       err::kInvalidPicture},
      {"bmp_offset_inside_header", [] { return BmpHeader(2, 2, 24, 0, 20); }, err::kInvalidPicture},
      {"bmp_depth_7", [] { return BmpHeader(2, 2, 7, 0); }, err::kInvalidPicture},
      {"bmp_rle8_at_24_bits", [] { return BmpHeader(2, 2, 24, 1); }, err::kInvalidPicture},
      {"bmp_zero_width", [] { return BmpHeader(0, 2, 24, 0); }, err::kInvalidPicture},
      {"bmp_height_int_min", [] { return BmpHeader(2, INT32_MIN, 24, 0); }, err::kInvalidPicture},
      {"bmp_header_size_99",
       [] {
         Bytes b = BmpHeader(2, 2, 24, 0);
         Put32(b, 14, 99);
         return b;
       },
       err::kInvalidPicture},
      {"wmf_bad_checksum", [=] { return fixture("wmf_bad_checksum.wmf"); }, err::kInvalidPicture},
      {"webp_animated_flag",
       [=] {
         Bytes b = WebpWithCanvas(fixture("webp_lossless.webp"), 17, 13);
         b[20] |= 0x02;  // animation
         return b;
       },
       err::kInvalidPicture},
      // Declared sizes over the bound: refused before pixel memory is taken.
      {"bmp_over_pixel_bound", [] { return BmpHeader(32767, 8193, 24, 0); }, err::kOutOfMemory},
      {"bmp_width_32768", [] { return BmpHeader(32768, 1, 24, 0); }, err::kOutOfMemory},
      {"jpeg_20000_square",
       [=] { return WithJpegSize(fixture("jpeg_baseline.jpg"), 20000, 20000); }, err::kOutOfMemory},
      {"png_20000_square", [=] { return WithPngSize(fixture("png_rgb.png"), 20000, 20000); },
       err::kOutOfMemory},
      {"png_width_2_to_30", [=] { return WithPngSize(fixture("png_rgb.png"), 1u << 30, 1); },
       err::kInvalidPicture},  // beyond what libpng accepts at all
      {"gif_20000_screen", [=] { return WithGifScreen(fixture("gif_plain.gif"), 20000, 20000); },
       err::kOutOfMemory},
      // A still WebP cannot declare more than 16384 x 16384 (the bound itself), so
      // a larger canvas is simply inconsistent with its image.
      {"webp_canvas_mismatch",
       [=] { return WebpWithCanvas(fixture("webp_lossless.webp"), 20000, 20000); },
       err::kInvalidPicture},
      {"ico_over_pixel_bound", [] { return IconWithDib(32767, 8193); }, err::kOutOfMemory},
  };
  return v;
}

class BadInput : public ::testing::TestWithParam<BadBytes> {};

TEST_P(BadInput, FailsWithItsNumberAndLeavesNothing) {
  const BadBytes& c = GetParam();
  const Bytes bytes = c.make();
  // Counted before both loads, so the one comparison at the end catches an object left by either
  // the memory or the file route.
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  EXPECT_EQ(ErrorOf([&] { LoadPicture(PictureSource::Memory(bytes.data(), bytes.size())); }, ""),
            c.error);
  TempDir dir;
  const std::string file = dir.Write("picture", bytes);
  EXPECT_EQ(ErrorOf([&] { LoadPicture(file); }, file), c.error);
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::ValuesIn(BadInputs()),
                         [](const ::testing::TestParamInfo<BadBytes>& p) {
                           // googletest accepts only letters, digits and underscores here, and the
                           // names must be unique.
                           return std::string(p.param.name);
                         });

TEST(LoadPictureErrors, PathsGiveFileErrors) {
  TempDir dir;
  const std::string file = dir.Write("plain.png", ReadBytes(FixturePath("png_rgb.png")));
  // A directory with a picture's extension: the name alone must not make it pass for a file.
  const std::string folderLikeAPicture = dir.path() + "/holiday.jpg";
  ASSERT_EQ(mkdir(folderLikeAPicture.c_str(), 0755), 0);
  const std::string fifo = dir.path() + "/pipe.png";
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string empty = dir.Write("empty.jpg", {});

  // The last path is built with an explicit length of 8 to keep its embedded NUL; as a C string it
  // would shrink to "bad". The one below plain.png treats a regular file as a folder.
  const struct {
    std::string path;
    int32_t error;
  } cases[] = {
      {dir.path() + "/missing.jpg", err::kFileNotFound},
      {dir.path() + "/no_such_folder/a.jpg", err::kFileNotFound},
      {file + "/inside_a_file.png", err::kFileNotFound},
      {dir.path(), err::kPathAccess},
      {folderLikeAPicture, err::kPathAccess},
      {fifo, err::kPathAccess},  // refused, not waited on
      {empty, err::kInvalidPicture},
      {std::string("bad\0name", 8), err::kFileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ErrorOf([&] { LoadPicture(c.path); }, c.path), c.error);
  }
}

// A 24-megapixel picture is within the bound (a run-length BMP keeps the file small).
TEST(LoadPictureErrors, SixThousandByFourThousandLoads) {
  const int32_t w = 6000, h = 4000;
  // Compression 1 at 8 bits is RLE8, and the pixels start after two 4-byte palette entries, at
  // offset 62.
  Bytes b = BmpHeader(w, h, 8, 1, 54 + 8);
  // Entries are blue, green, red, reserved: index 0 is black and index 1 has red 0x30.
  const uint8_t table[8] = {0, 0, 0, 0, 0x10, 0x20, 0x30, 0};
  b.insert(b.end(), table, table + 8);
  for (int32_t y = 0; y < h; ++y) {
    // 24 runs of 250 pixels fill a row of 6000. With its end mark a row takes 50 bytes, so 24
    // million pixels fit in 200,064 bytes of file.
    for (int32_t x = 0; x < w; x += 250) b.insert(b.end(), {250, uint8_t(y % 2)});
    b.insert(b.end(), {0, 0});
  }
  // The pair 0, 1 ends the bitmap, as 0, 0 ended each row.
  b.insert(b.end(), {0, 1});
  Put32(b, 2, uint32_t(b.size()));
  ole::PicturePtr pic = LoadPicture(PictureSource::Memory(b.data(), b.size()));
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->WidthPx(), w);
  EXPECT_EQ(pic->HeightPx(), h);
  gdi::PixelView view;
  ASSERT_TRUE(gdi::AccessPixels(pic->Handle(), &view));
  // Stored bottom-up: the last stored row (index 1, red 0x30) is the top one.
  EXPECT_EQ(view.top[2], 0x30);
  // The bottom right pixel comes from the first stored row, index 0, so its red is 0. Pixels take
  // 4 bytes with red third.
  EXPECT_EQ(view.top[ptrdiff_t{view.stride} * (h - 1) + 4 * (w - 1) + 2], 0);
}

}  // namespace
}  // namespace lienzo::rt::picture
