/*
 * Builds small bitmaps, palettes and icons through the gdi layer and reads them back so that tests
 * can compare them. Pixel work goes through one helper that selects the bitmap into a temporary
 * memory DC, passes the DC to a callback and deselects the bitmap afterwards, so the bitmap must
 * not be selected elsewhere at that moment. The pixel loops take their bounds from Describe.
 * Handles returned from here are the caller's to release.
 */
#include "tests/imaging/imaging_fixture.h"

#include <cstring>
#include <memory>

#include "platform/gdi/handle_table.h"
#include "platform/gdi/objects.h"

namespace lienzo::testing {

// Channels wrap modulo 256, and no step along x or y is a multiple of 256, so neighbours still
// differ across a wrap. (0, 0) gives 5, 0, 255 and (1, 0) gives 22, 7, 244.
gdi::COLORREF Pattern(int32_t x, int32_t y) {
  return gdi::RGB(static_cast<uint8_t>(17 * x + 3 * y + 5), static_cast<uint8_t>(29 * y + 7 * x),
                  static_cast<uint8_t>(255 - 11 * x - 13 * y));
}

gdi::HBITMAP MonoBitmap(int32_t width, int32_t height) {
  return gdi::CreateBitmap(width, height, 1, 1, nullptr);
}

gdi::HBITMAP Section(int32_t width, int32_t height, int32_t bits,
                     const std::vector<gdi::RGBQUAD>& table) {
  gdi::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(gdi::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<uint16_t>(bits);
  info.bmiHeader.biCompression = gdi::BI_RGB;
  for (size_t i = 0; i < table.size() && i < 256; ++i) info.bmiColors[i] = table[i];
  info.bmiHeader.biClrUsed = static_cast<uint32_t>(table.size());
  return gdi::CreateDIBSection(0, &info, gdi::DIB_RGB_COLORS, nullptr, 0, 0);
}

gdi::HBITMAP Section565(int32_t width, int32_t height) {
  gdi::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(gdi::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 16;
  info.bmiHeader.biCompression = gdi::BI_BITFIELDS;
  const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
  // Under BI_BITFIELDS the three masks sit where the colour table would start, so they are copied
  // in as raw 32-bit values.
  std::memcpy(info.bmiColors, masks, sizeof masks);
  return gdi::CreateDIBSection(0, &info, gdi::DIB_RGB_COLORS, nullptr, 0, 0);
}

gdi::HPALETTE MakePalette(const std::vector<gdi::PALETTEENTRY>& entries) {
  auto palette = std::make_unique<gdi::detail::Palette>();
  palette->entries = entries;
  return gdi::detail::Table().Add(std::move(palette));
}

// Entry 0 is 10, 200, 0 and entry 1 is 25, 191, 37. Blue wraps first, at entry 7, where 259
// becomes 3.
std::vector<gdi::PALETTEENTRY> Entries(int32_t count) {
  std::vector<gdi::PALETTEENTRY> out;
  for (int32_t i = 0; i < count; ++i) {
    out.push_back({static_cast<uint8_t>(10 + 15 * i), static_cast<uint8_t>(200 - 9 * i),
                   static_cast<uint8_t>(37 * i), 0});
  }
  return out;
}

gdi::BITMAP Describe(gdi::HBITMAP bitmap) {
  gdi::BITMAP bm{};
  EXPECT_EQ(gdi::GetObjectA(bitmap, sizeof bm, &bm), static_cast<int32_t>(sizeof bm));
  return bm;
}

gdi::BITMAPINFO Format(gdi::HBITMAP bitmap) {
  gdi::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(gdi::BITMAPINFOHEADER);
  const gdi::HDC dc = gdi::CreateCompatibleDC(0);
  // With biBitCount still zero, this call fills in the header only.
  EXPECT_NE(gdi::GetDIBits(dc, bitmap, 0, 0, nullptr, &info, gdi::DIB_RGB_COLORS), 0);
  const uint32_t used = info.bmiHeader.biClrUsed;
  // The bit count is set now, so a second call fetches the colour table or masks. The colour count
  // from the first call is put back afterwards.
  if (info.bmiHeader.biBitCount <= 8 || info.bmiHeader.biCompression == gdi::BI_BITFIELDS) {
    EXPECT_NE(gdi::GetDIBits(dc, bitmap, 0, 0, nullptr, &info, gdi::DIB_RGB_COLORS), 0);
    info.bmiHeader.biClrUsed = used;
  }
  gdi::DeleteDC(dc);
  return info;
}

namespace {
// ASSERT_NE returns from this void function, so fn does not run when the selection fails.
template <class Fn>
void WithSurface(gdi::HBITMAP bitmap, Fn fn) {
  const gdi::HDC dc = gdi::CreateCompatibleDC(0);
  const gdi::HGDIOBJ previous = gdi::SelectObject(dc, bitmap);
  ASSERT_NE(previous, 0) << "bitmap cannot be selected";
  fn(dc);
  // The bitmap has to leave the DC before the caller can select it elsewhere or delete it.
  gdi::SelectObject(dc, previous);
  gdi::DeleteDC(dc);
}
}  // namespace

void Paint(gdi::HBITMAP bitmap, const PixelFn& colour) {
  const gdi::BITMAP bm = Describe(bitmap);
  WithSurface(bitmap, [&](gdi::HDC dc) {
    for (int32_t y = 0; y < bm.bmHeight; ++y) {
      for (int32_t x = 0; x < bm.bmWidth; ++x) gdi::SetPixelV(dc, x, y, colour(x, y));
    }
  });
}

gdi::HICON MakeIcon(int32_t width, int32_t height) {
  gdi::UniqueBitmap color(ScreenBitmap(width, height));
  gdi::UniqueBitmap mask(MonoBitmap(width, height));
  Paint(color.get(), Pattern);
  // A white mask pixel lets the background through, hence white in column 0 only.
  Paint(mask.get(), [](int32_t x, int32_t) { return x == 0 ? 0xFFFFFFu : 0u; });
  const gdi::ICONINFO info{1, 0, 0, mask.get(), color.get()};
  return gdi::CreateIconIndirect(&info);
}

std::vector<gdi::COLORREF> Pixels(gdi::HBITMAP bitmap) {
  const gdi::BITMAP bm = Describe(bitmap);
  std::vector<gdi::COLORREF> out;
  WithSurface(bitmap, [&](gdi::HDC dc) {
    for (int32_t y = 0; y < bm.bmHeight; ++y) {
      // Row by row from the top: pixel (x, y) ends up at index y * bmWidth + x.
      for (int32_t x = 0; x < bm.bmWidth; ++x) out.push_back(gdi::GetPixel(dc, x, y));
    }
  });
  return out;
}

bool Selectable(gdi::HBITMAP bitmap) {
  const gdi::HDC dc = gdi::CreateCompatibleDC(0);
  const gdi::HGDIOBJ previous = gdi::SelectObject(dc, bitmap);
  // A successful probe is undone, so asking does not itself keep the bitmap held.
  if (previous != 0) gdi::SelectObject(dc, previous);
  gdi::DeleteDC(dc);
  return previous != 0;
}

std::vector<gdi::testing::CallRecord> Only(const std::vector<gdi::testing::CallRecord>& log,
                                           gdi::testing::Call call) {
  std::vector<gdi::testing::CallRecord> out;
  for (const auto& r : log) {
    if (r.call == call) out.push_back(r);
  }
  return out;
}

}  // namespace lienzo::testing
