// Pixel formats: what each depth stores, conversions between every pair of
// formats, section memory layout, and the BITMAP / GetDIBits records.
#include <array>
#include <string>
#include <vector>

#include "gdi_test_support.h"
#include "platform/gdi/pixel_rows.h"

namespace lienzo::gdi::test {
namespace {

class FormatTest : public GdiTest {};

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kLime = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);

struct Format {
  const char* name;
  int bits;  // 0: a screen-format device bitmap
  uint32_t compression;
  uint32_t masks[3];
};

// The order and the names both matter: the row-order test takes entry 5 as its 24-bit format, and
// the nearest-colour test looks formats up by name. Adding an entry also adds its pairs to the
// copy test.
const Format kFormats[] = {
    {"mono", 1, BI_RGB, {}},
    {"index4", 4, BI_RGB, {}},
    {"index8", 8, BI_RGB, {}},
    {"rgb555", 16, BI_RGB, {}},
    {"rgb565", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
    {"bgr24", 24, BI_RGB, {}},
    {"bgrx32", 32, BI_RGB, {}},
    {"rgb10", 32, BI_BITFIELDS, {0x3FF00000, 0x000FFC00, 0x000003FF}},
    {"screen", 0, BI_RGB, {}},
};

// Builds an empty canvas in the given format. A negative height in the header asks for top-down
// rows; the screen format has no such choice and ignores topDown.
Canvas Make(const Format& f, int32_t w, int32_t h, bool topDown = true) {
  if (f.bits == 0) return Canvas::Screen(w, h);
  BITMAPINFO info = SectionInfo(w, topDown ? -h : h, static_cast<uint16_t>(f.bits), f.compression);
  // The three masks travel in the space after the header where a colour table would otherwise
  // stand, so a format has either masks or a table, not both.
  if (f.compression == BI_BITFIELDS) SetMasks(&info, f.masks[0], f.masks[1], f.masks[2]);
  if (f.bits == 1) {
    SetColor(&info, 0, kBlack);
    SetColor(&info, 1, kWhite);
  } else if (f.bits <= 8) {
    const COLORREF table[] = {kBlack, kWhite, kRed, kLime, kBlue, kYellow, RGB(128, 128, 128)};
    for (int i = 0; i < 7; ++i) SetColor(&info, i, table[i]);
    // Limits the table to the seven colours set above, so unset entries cannot be chosen as the
    // nearest match. The 4-bit and 8-bit formats share these colours.
    info.bmiHeader.biClrUsed = 7;
  }
  return Canvas::Section(info);
}

// Colours every format of the pair can hold exactly.
std::vector<COLORREF> SharedColors(const Format& a, const Format& b) {
  if (a.bits == 1 || b.bits == 1) return {kBlack, kWhite, kWhite, kBlack};
  // These channels are all 0 or 255, the two ends that 5, 6, 8 and 10 bits hold exactly, and the
  // six colours are also entries of the indexed table built by Make.
  return {kRed, kLime, kBlue, kYellow, kWhite, kBlack};
}

TEST_F(FormatTest, EveryPairOfFormatsCopiesExactColours) {
  for (const Format& from : kFormats) {
    for (const Format& to : kFormats) {
      SCOPED_TRACE(std::string(from.name) + " -> " + to.name);
      const std::vector<COLORREF> colors = SharedColors(from, to);
      const auto n = static_cast<int32_t>(colors.size());
      // The source is bottom-up and the destination top-down, so section pairs also have to
      // reconcile opposite row orders in memory.
      Canvas src = Make(from, n, 2, false);
      Canvas dst = Make(to, n, 2);
      ASSERT_TRUE(src.ok());
      ASSERT_TRUE(dst.ok());
      for (int32_t x = 0; x < n; ++x) {
        ASSERT_EQ(SetPixelV(src.dc(), x, 0, colors[x]), 1);
        // The second row runs backwards, so with the six-colour list a copy that swapped the two
        // rows would not match.
        ASSERT_EQ(SetPixelV(src.dc(), x, 1, colors[n - 1 - x]), 1);
      }
      ASSERT_EQ(BitBlt(dst.dc(), 0, 0, n, 2, src.dc(), 0, 0, SRCCOPY), 1);
      for (int32_t x = 0; x < n; ++x) {
        EXPECT_EQ(GetPixel(dst.dc(), x, 0), colors[x]) << x;
        EXPECT_EQ(GetPixel(dst.dc(), x, 1), colors[n - 1 - x]) << x;
      }
    }
  }
}

struct Nearest {
  const char* format;
  COLORREF in;
  COLORREF out;
};

TEST_F(FormatTest, WritesTakeTheNearestColourAFormatHolds) {
  // Reduced channels are rounded, not cut off: green 200 in five bits is 200 * 31 / 255 = 24.3, so
  // level 24 is stored and reads back as 24 * 255 / 31 = 197. Dropping the low three bits would
  // have stored 25. In mono, pure red becomes black because it lies closer to black than to white.
  const Nearest cases[] = {
      {"mono", RGB(200, 200, 200), kWhite},
      {"mono", RGB(60, 60, 60), kBlack},
      {"mono", kRed, kBlack},
      {"index8", RGB(250, 10, 5), kRed},
      {"index8", RGB(120, 130, 125), RGB(128, 128, 128)},
      {"index4", RGB(240, 240, 10), kYellow},
      {"rgb555", RGB(100, 200, 255), RGB(99, 197, 255)},
      {"rgb565", RGB(100, 201, 3), RGB(99, 202, 0)},
      {"bgr24", RGB(1, 2, 3), RGB(1, 2, 3)},
      {"bgrx32", RGB(4, 5, 6), RGB(4, 5, 6)},
      {"rgb10", RGB(7, 128, 254), RGB(7, 128, 254)},
      {"screen", RGB(7, 8, 9), RGB(7, 8, 9)},
  };
  for (const Nearest& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.in));
    const Format* f = nullptr;
    for (const Format& k : kFormats) {
      if (std::string(k.name) == c.format) f = &k;
    }
    // Stops the case if its name matches no entry of kFormats, since the pointer is dereferenced
    // next.
    ASSERT_NE(f, nullptr);
    Canvas canvas = Make(*f, 2, 1);
    ASSERT_TRUE(canvas.ok());
    EXPECT_EQ(SetPixelV(canvas.dc(), 1, 0, c.in), 1);
    // This must be read before the block copy below, which covers both pixels and overwrites this
    // one.
    EXPECT_EQ(GetPixel(canvas.dc(), 1, 0), c.out);
    // The same colour through a block copy from the screen format.
    Canvas src = Canvas::Screen(2, 1);
    SetPixelV(src.dc(), 0, 0, c.in);
    // Single-pixel writes and block copies may convert colours along different paths, so both have
    // to land on the same stored colour.
    ASSERT_EQ(BitBlt(canvas.dc(), 0, 0, 2, 1, src.dc(), 0, 0, SRCCOPY), 1);
    EXPECT_EQ(GetPixel(canvas.dc(), 0, 0), c.out);
  }
}

TEST_F(FormatTest, SectionRowsAreWordPaddedAndOrderedAsDescribed) {
  for (bool topDown : {true, false}) {
    SCOPED_TRACE(topDown);
    BITMAPINFO info = SectionInfo(3, topDown ? -2 : 2, 24);
    const HDC dc = CreateCompatibleDC(0);
    void* bits = nullptr;
    const HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, 0, 0);
    ASSERT_NE(bmp, 0);
    ASSERT_NE(bits, nullptr);
    const HGDIOBJ old = SelectObject(dc, bmp);
    SetPixelV(dc, 2, 0, RGB(0x11, 0x22, 0x33));  // top row, last pixel
    const auto* bytes = static_cast<const uint8_t*>(bits);
    // In a bottom-up section the top row of the picture is the last one in memory, here the second
    // of two, so it starts one full stride in.
    const int topRow = topDown ? 0 : 12;  // 9 bytes rounded up to 12
    // Pixel 2 starts at byte 2 * 3 = 6, and its bytes are stored blue, green, red.
    EXPECT_EQ(bytes[topRow + 6], 0x33);
    EXPECT_EQ(bytes[topRow + 7], 0x22);
    EXPECT_EQ(bytes[topRow + 8], 0x11);
    PixelView view;
    ASSERT_TRUE(AccessPixels(bmp, &view));
    // The view points at the top row and its stride leads downwards, so a bottom-up section has a
    // negative stride. Code that walks rows as top + stride * y then works for both orders.
    EXPECT_EQ(view.stride, topDown ? 12 : -12);
    EXPECT_EQ(view.top, bytes + topRow);
    // The bitmap is taken out of the context before it is deleted, as GDI asks.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
}

TEST_F(FormatTest, MonochromeBitmapTakesWordAlignedInitialBits) {
  // 10 pixels per row: two bytes per row, high bit first; 1 is white.
  const uint8_t rows[] = {0b10000000, 0b01000000, 0b00000000, 0b10000000};
  Canvas c(CreateCompatibleDC(0), CreateBitmap(10, 2, 1, 1, rows));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(GetPixel(c.dc(), 0, 0), kWhite);
  EXPECT_EQ(GetPixel(c.dc(), 1, 0), kBlack);
  // Pixel 9 is the second-highest bit of the row's second byte, the 0b01000000 above.
  EXPECT_EQ(GetPixel(c.dc(), 9, 0), kWhite);
  // The second row begins at byte 2, which holds only if rows are padded to 16 bits. With the
  // 32-bit padding of sections it would begin at byte 4, past the end of the array.
  EXPECT_EQ(GetPixel(c.dc(), 8, 1), kWhite);
  EXPECT_EQ(GetPixel(c.dc(), 9, 1), kBlack);
  EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), 0);
  EXPECT_EQ(CreateBitmap(4, 4, 1, 3, nullptr), 0);
}

TEST_F(FormatTest, BitmapRecordDescribesEveryKind) {
  struct Case {
    const char* name;
    HBITMAP bmp;
    int32_t width, height, widthBytes;
    uint16_t bits;
    bool section;
  };
  BITMAPINFO i24 = SectionInfo(3, 5, 24);
  BITMAPINFO i1 = SectionInfo(33, -2, 1);
  BITMAPINFO i16 = SectionInfo(3, 1, 16);
  // The two 33-pixel monochrome rows show the difference in padding: a section rounds 33 bits up
  // to 8 bytes, while CreateBitmap rounds to 16-bit units and gets 6. The top-down section was
  // created with height -2 but reports 2.
  const Case cases[] = {
      {"section24", CreateDIBSection(0, &i24, DIB_RGB_COLORS, nullptr, 0, 0), 3, 5, 12, 24, true},
      {"section1", CreateDIBSection(0, &i1, DIB_RGB_COLORS, nullptr, 0, 0), 33, 2, 8, 1, true},
      {"section16", CreateDIBSection(0, &i16, DIB_RGB_COLORS, nullptr, 0, 0), 3, 1, 8, 16, true},
      {"mono", CreateBitmap(33, 2, 1, 1, nullptr), 33, 2, 6, 1, false},
      {"screen", CreateCompatibleBitmap(0, 3, 4), 3, 4, 12, 32, false},
  };
  uint32_t previousToken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.bmp, 0);
    BITMAP bm;
    // Filling the record with a nonzero pattern first means a field the call leaves unwritten
    // fails its check instead of passing as zero.
    std::memset(&bm, 0xAB, sizeof bm);
    // One byte less than the 24-byte record is refused outright; no partial record is reported.
    EXPECT_EQ(GetObjectA(c.bmp, 23, &bm), 0);
    ASSERT_EQ(GetObjectA(c.bmp, sizeof bm, &bm), 24);
    EXPECT_EQ(bm.bmType, 0);
    EXPECT_EQ(bm.bmWidth, c.width);
    EXPECT_EQ(bm.bmHeight, c.height);
    EXPECT_EQ(bm.bmWidthBytes, c.widthBytes);
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(bm.bmBitsPixel, c.bits);
    // Only sections report a bits value. The test treats it as a token: nonzero, and different
    // from that of the section before it.
    EXPECT_EQ(bm.bmBits != 0, c.section);
    if (c.section) {
      EXPECT_NE(bm.bmBits, previousToken);
      previousToken = bm.bmBits;
    }
    EXPECT_EQ(DeleteObject(c.bmp), 1);
  }
}

TEST_F(FormatTest, InvalidSectionDescriptionsFail) {
  struct Case {
    const char* name;
    uint16_t bits;
    uint32_t compression;
    uint32_t masks[3];
    uint16_t planes;
    uint32_t usage;
    HANDLE section;
  };
  // A row departs from a valid description in one respect. The "overlap" masks share bit 11, the
  // "gap" green mask 0x05E0 has a hole at bit 9, and the "wide16" red mask lies wholly above the
  // 16 bits of a pixel.
  const Case cases[] = {
      {"depth2", 2, BI_RGB, {}, 1, DIB_RGB_COLORS, 0},
      {"depth0", 0, BI_RGB, {}, 1, DIB_RGB_COLORS, 0},
      {"rle8", 8, BI_RLE8, {}, 1, DIB_RGB_COLORS, 0},
      {"fields24", 24, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}, 1, DIB_RGB_COLORS, 0},
      {"overlap", 16, BI_BITFIELDS, {0xF800, 0x0FE0, 0x001F}, 1, DIB_RGB_COLORS, 0},
      {"gap", 16, BI_BITFIELDS, {0xF000, 0x05E0, 0x001F}, 1, DIB_RGB_COLORS, 0},
      {"zero", 32, BI_BITFIELDS, {0xFF0000, 0, 0xFF}, 1, DIB_RGB_COLORS, 0},
      {"wide16", 16, BI_BITFIELDS, {0x1F0000, 0x07E0, 0x001F}, 1, DIB_RGB_COLORS, 0},
      {"planes", 32, BI_RGB, {}, 2, DIB_RGB_COLORS, 0},
      {"palcolors", 8, BI_RGB, {}, 1, 1, 0},
      {"filesection", 32, BI_RGB, {}, 1, DIB_RGB_COLORS, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BITMAPINFO info = SectionInfo(4, 4, c.bits, c.compression);
    info.bmiHeader.biPlanes = c.planes;
    SetMasks(&info, c.masks[0], c.masks[1], c.masks[2]);
    EXPECT_EQ(CreateDIBSection(0, &info, c.usage, nullptr, c.section, 0), 0);
  }
  BITMAPINFO ok = SectionInfo(4, 4, 32);
  ok.bmiHeader.biSize = 12;
  EXPECT_EQ(CreateDIBSection(0, &ok, DIB_RGB_COLORS, nullptr, 0, 0), 0);
  EXPECT_EQ(CreateDIBSection(0, nullptr, DIB_RGB_COLORS, nullptr, 0, 0), 0);
  // Restores the valid header size, so the next call can fail only because of its device context
  // handle.
  ok.bmiHeader.biSize = 40;
  EXPECT_EQ(CreateDIBSection(0x1234567, &ok, DIB_RGB_COLORS, nullptr, 0, 0), 0);
  // The released handles above were refused on purpose.
  testing::ResetBadLookups();
}

// Asks for the format alone: the pixel pointer is null and the bit count is zero, so the call
// fills in the header and leaves the colours alone. Passing the returned record to GetDIBits
// again, now with its bit count set, fetches the colour table or masks. The raw return value goes
// to *result.
BITMAPINFO QueryHeader(HDC dc, HBITMAP bmp, int* result) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  *result = GetDIBits(dc, bmp, 0, 0, nullptr, &info, DIB_RGB_COLORS);
  return info;
}

TEST_F(FormatTest, FormatQueryFillsHeaderThenColourTableOrMasks) {
  const HDC dc = CreateCompatibleDC(0);

  // An 8-bit section with 16 colours.
  BITMAPINFO i8 = SectionInfo(5, 3, 8);
  i8.bmiHeader.biClrUsed = 16;
  for (int i = 0; i < 16; ++i) SetColor(&i8, i, RGB(i * 10, i, 255 - i));
  const HBITMAP s8 = CreateDIBSection(dc, &i8, DIB_RGB_COLORS, nullptr, 0, 0);
  int result = 0;
  BITMAPINFO q = QueryHeader(dc, s8, &result);
  EXPECT_NE(result, 0);
  EXPECT_EQ(q.bmiHeader.biWidth, 5);
  EXPECT_EQ(q.bmiHeader.biHeight, 3);
  EXPECT_EQ(q.bmiHeader.biPlanes, 1);
  EXPECT_EQ(q.bmiHeader.biBitCount, 8);
  EXPECT_EQ(q.bmiHeader.biCompression, BI_RGB);
  // Five one-byte pixels are padded to 8 bytes per row, times three rows.
  EXPECT_EQ(q.bmiHeader.biSizeImage, 8u * 3);
  EXPECT_EQ(q.bmiHeader.biClrUsed, 16u);
  EXPECT_EQ(q.bmiColors[3].rgbRed, 0);  // the table comes only with the second query
  ASSERT_NE(GetDIBits(dc, s8, 0, 0, nullptr, &q, DIB_RGB_COLORS), 0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(q.bmiColors[i].rgbRed, i * 10);
    EXPECT_EQ(q.bmiColors[i].rgbGreen, i);
    EXPECT_EQ(q.bmiColors[i].rgbBlue, 255 - i);
  }

  // A 16-bit 5-6-5 section answers with its masks.
  BITMAPINFO i16 = SectionInfo(3, -2, 16, BI_BITFIELDS);
  SetMasks(&i16, 0xF800, 0x07E0, 0x001F);
  const HBITMAP s16 = CreateDIBSection(dc, &i16, DIB_RGB_COLORS, nullptr, 0, 0);
  q = QueryHeader(dc, s16, &result);
  EXPECT_EQ(q.bmiHeader.biCompression, BI_BITFIELDS);
  EXPECT_EQ(q.bmiHeader.biSizeImage, 8u * 2);
  // The height comes back positive although the section was created top-down with -2.
  EXPECT_EQ(q.bmiHeader.biHeight, 2);
  ASSERT_NE(GetDIBits(dc, s16, 0, 0, nullptr, &q, DIB_RGB_COLORS), 0);
  uint32_t masks[3];
  // The masks are copied out as three 32-bit words because they occupy the bytes that are declared
  // as RGBQUAD entries.
  std::memcpy(masks, q.bmiColors, sizeof masks);
  EXPECT_EQ(masks[0], 0xF800u);
  EXPECT_EQ(masks[1], 0x07E0u);
  EXPECT_EQ(masks[2], 0x001Fu);

  // Row sizes: 24 bits at width 3 take 12 bytes, 1 bit at width 33 takes 8.
  const HBITMAP s24 = [&] {
    BITMAPINFO i = SectionInfo(3, 7, 24);
    return CreateDIBSection(dc, &i, DIB_RGB_COLORS, nullptr, 0, 0);
  }();
  EXPECT_EQ(QueryHeader(dc, s24, &result).bmiHeader.biSizeImage, 12u * 7);
  const HBITMAP mono = CreateBitmap(33, 4, 1, 1, nullptr);
  q = QueryHeader(dc, mono, &result);
  EXPECT_EQ(q.bmiHeader.biBitCount, 1);
  // The size describes the rows as GetDIBits delivers them, padded to 32 bits: 8 bytes for 33
  // pixels, though this bitmap's own rows take 6.
  EXPECT_EQ(q.bmiHeader.biSizeImage, 8u * 4);
  const HBITMAP screen = CreateCompatibleBitmap(0, 2, 2);
  q = QueryHeader(dc, screen, &result);
  EXPECT_EQ(q.bmiHeader.biBitCount, 32);
  EXPECT_EQ(q.bmiHeader.biCompression, BI_RGB);

  // Bad arguments.
  q.bmiHeader.biSize = 12;
  EXPECT_EQ(GetDIBits(dc, screen, 0, 0, nullptr, &q, DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetDIBits(0, screen, 0, 0, nullptr, &i8, DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetDIBits(dc, screen, 0, 0, nullptr, nullptr, DIB_RGB_COLORS), 0);

  // None of these bitmaps was selected into the context, so each one can be deleted and must
  // report 1.
  for (HBITMAP b : {s8, s16, s24, mono, screen}) EXPECT_EQ(DeleteObject(b), 1);
  DeleteDC(dc);
}

TEST_F(FormatTest, RowsComeOutConvertedInTheRequestedOrder) {
  // A bottom-up 24-bit source, 3 x 3, each pixel a different colour.
  Canvas src = Make(kFormats[5], 3, 3, false);
  ASSERT_TRUE(src.ok());
  auto colorAt = [](int x, int y) { return RGB(10 * x + 1, 20 * y + 2, 30); };
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) SetPixelV(src.dc(), x, y, colorAt(x, y));

  // 32 bits, top-down: what hosts read.
  BITMAPINFO info = SectionInfo(3, -3, 32);
  std::array<uint32_t, 9> top{};
  ASSERT_EQ(GetDIBits(src.dc(), src.bmp(), 0, 3, top.data(), &info, DIB_RGB_COLORS), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const COLORREF c = colorAt(x, y);
      // A 32-bit pixel read as a word has red in bits 16 to 23, green in 8 to 15 and blue in the
      // low byte, the reverse of COLORREF. The top byte must be zero.
      EXPECT_EQ(top[3 * y + x],
                (uint32_t{GetRValue(c)} << 16) | (GetGValue(c) << 8) | GetBValue(c));
    }

  // Bottom-up with a start line: scan line 1 from the bottom is row y = 1.
  info = SectionInfo(3, 3, 32);
  std::array<uint32_t, 3> one{};
  ASSERT_EQ(GetDIBits(src.dc(), src.bmp(), 1, 1, one.data(), &info, DIB_RGB_COLORS), 1);
  // Pixel (2, 1) is RGB(21, 22, 30), and 21 is 0x15.
  EXPECT_EQ(one[2], 0x150000u | (22u << 8) | 30u);
  // Lines beyond the bitmap are not written.
  std::array<uint32_t, 9> many{};
  EXPECT_EQ(GetDIBits(src.dc(), src.bmp(), 2, 50, many.data(), &info, DIB_RGB_COLORS), 1);
  EXPECT_EQ(GetDIBits(src.dc(), src.bmp(), 3, 1, many.data(), &info, DIB_RGB_COLORS), 0);

  // 8 bits: the halftone table comes back with the rows.
  Canvas pure = Canvas::Screen(4, 1);
  SetPixelV(pure.dc(), 0, 0, kRed);
  SetPixelV(pure.dc(), 1, 0, kWhite);
  SetPixelV(pure.dc(), 2, 0, RGB(51, 102, 153));
  SetPixelV(pure.dc(), 3, 0, RGB(50, 100, 150));
  info = SectionInfo(4, 1, 8);
  std::array<uint8_t, 4> idx{};
  ASSERT_EQ(GetDIBits(pure.dc(), pure.bmp(), 0, 1, idx.data(), &info, DIB_RGB_COLORS), 1);
  for (int x = 0; x < 4; ++x) {
    const RGBQUAD q = info.bmiColors[idx[x]];
    // RGB(50, 100, 150) is not in the halftone table and takes its nearest entry, RGB(51, 102,
    // 153). That is the colour of pixel 2, so pixel 3 is compared with pixel 2.
    EXPECT_EQ(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), GetPixel(pure.dc(), x == 3 ? 2 : x, 0)) << x;
  }
}

TEST_F(FormatTest, RowsReadInEveryDepthRebuildTheSamePicture) {
  // Colours every depth holds exactly (1 bit: black and white only).
  const COLORREF rich[] = {kRed, kLime, kBlue, kYellow, kWhite, kBlack, RGB(0, 255, 255)};
  const COLORREF plain[] = {kBlack, kWhite, kWhite, kBlack, kWhite, kBlack, kBlack};
  constexpr int W = 7, H = 3;
  for (uint16_t depth : {1, 4, 8, 16, 24, 32}) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(::testing::Message() << depth << (topDown ? " top-down" : " bottom-up"));
      const COLORREF* colors = depth == 1 ? plain : rich;
      Canvas src = Canvas::Screen(W, H);
      // Each row is the one above it shifted by one colour, so rows returned in the wrong order
      // would not match.
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) SetPixelV(src.dc(), x, y, colors[(x + y) % W]);

      BITMAPINFO info = SectionInfo(W, topDown ? -H : H, depth);
      // Rows are padded to whole 32-bit words: at 24 bits, 7 pixels take 168 bits, which round up
      // to 24 bytes, or 72 bytes for three rows.
      std::vector<uint8_t> rows(static_cast<size_t>(((W * depth + 31) / 32) * 4 * H));
      ASSERT_EQ(GetDIBits(src.dc(), src.bmp(), 0, H, rows.data(), &info, DIB_RGB_COLORS), H);
      EXPECT_EQ(info.bmiHeader.biSizeImage, rows.size());

      // A section described by what came back, holding those rows, shows the picture.
      void* bits = nullptr;
      const HDC dc = CreateCompatibleDC(0);
      // GetDIBits has left the colour table for the indexed depths in info, so the same record
      // must be passed on unchanged for the indices to keep their meaning.
      const HBITMAP copy = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, 0, 0);
      ASSERT_NE(copy, 0);
      // A raw copy works because the section has the same header as the rows, and so the same row
      // order and padding.
      std::memcpy(bits, rows.data(), rows.size());
      const HGDIOBJ old = SelectObject(dc, copy);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(GetPixel(dc, x, y), colors[(x + y) % W]) << x << y;
      SelectObject(dc, old);
      DeleteObject(copy);
      DeleteDC(dc);
    }
  }
}

TEST_F(FormatTest, CachedNearestColourSearchMatchesTheFullScan) {
  // The one-pixel bitmap serves only to carry a colour table.
  auto table = detail::MakeBitmap(1, 1, detail::PlainFormat(8), false);
  ASSERT_TRUE(table);
  // A fixed seed makes the random tables and queries the same in each run, so a failure can be
  // repeated.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round == 0) {
      detail::FillDefaultColors(*table);  // the halftone table
    } else {
      // Round 2 shrinks the count to 17 and leaves round 1's colours in entries 17 to 199, so a
      // search that ran past colorsUsed could pick a stale entry.
      table->colorsUsed = round == 1 ? 200 : 17;
      for (uint32_t i = 0; i < table->colorsUsed; ++i) table->colors[i] = next() & 0xFFFFFF;
      table->colors[5] = table->colors[9];  // a tie: the lower index wins
    }
    // Built afresh in each round, after the table is complete, so answers remembered for one table
    // cannot leak into the next.
    detail::ColorMatcher matcher(*table);
    for (int k = 0; k < 4000; ++k) {
      // The first ten queries repeat one colour, so a remembered answer is checked as well as a
      // first search. In rounds 1 and 2 it is the duplicated colour, whose expected index is 5,
      // not 9.
      const uint32_t c = k < 10 ? table->colors[9] : next() & 0xFFFFFF;
      // Indices are compared, not colours, since two equal entries would hide a tie settled the
      // wrong way.
      ASSERT_EQ(matcher.Index(c), detail::NearestIndex(*table, c)) << std::hex << c;
    }
  }
}

TEST_F(FormatTest, PaletteCountIsWrittenWholeForFourBytes) {
  const HPALETTE pal = CreateHalftonePalette(0);
  // All bits start set, so if only the low two bytes were written the upper half would stay 0xFFFF
  // and the value would not be 256.
  int32_t wide = -1;
  EXPECT_EQ(GetObjectA(pal, 4, &wide), 4);
  EXPECT_EQ(wide, 256);
  uint16_t narrow = 0;
  EXPECT_EQ(GetObjectA(pal, 2, &narrow), 2);
  EXPECT_EQ(narrow, 256);
  // One byte cannot hold the count, and a null buffer is refused too; both give 0.
  EXPECT_EQ(GetObjectA(pal, 1, &narrow), 0);
  EXPECT_EQ(GetObjectA(pal, 4, nullptr), 0);
  DeleteObject(pal);
}

}  // namespace
}  // namespace lienzo::gdi::test
