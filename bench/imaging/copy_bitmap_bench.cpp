// CopyBitmap's HALFTONE stretch of a photograph-sized 32-bit section into a
// control's size: the resize step of showing a picture, without decoding.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "imaging/modCopyBitmap.h"
#include "platform/gdi/gdi.h"

namespace {

using namespace lienzo;

constexpr int32_t kSourceWidth = 6000;
constexpr int32_t kSourceHeight = 4000;

// A 6000 x 4000 section with a gradient and fine detail, made once and kept
// for the whole run (as a loaded picture's bitmap would be).
gdi::HBITMAP Photograph() {
  static const gdi::HBITMAP source = [] {
    gdi::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(gdi::BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kSourceWidth;
    info.bmiHeader.biHeight = -kSourceHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const gdi::HBITMAP b = gdi::CreateDIBSection(0, &info, gdi::DIB_RGB_COLORS, &bits, 0, 0);
    if (b == 0 || bits == nullptr) return gdi::HBITMAP{0};
    auto* row = static_cast<uint8_t*>(bits);
    for (int32_t y = 0; y < kSourceHeight; ++y, row += kSourceWidth * 4) {
      for (int32_t x = 0; x < kSourceWidth; ++x) {
        row[4 * x] = static_cast<uint8_t>(x * 255 / kSourceWidth);
        row[4 * x + 1] = static_cast<uint8_t>(y * 255 / kSourceHeight);
        row[4 * x + 2] = static_cast<uint8_t>((x ^ y) & 0xFF);
        row[4 * x + 3] = 0;
      }
    }
    return b;
  }();
  return source;
}

void BM_CopyBitmapHalftone(benchmark::State& state) {
  const gdi::HBITMAP source = Photograph();
  if (source == 0) {
    state.SkipWithError("source section not made");
    return;
  }
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    int32_t palette = 0;
    const gdi::HBITMAP copy = CopyBitmap(source, 0, width, height, 0, gdi::HALFTONE, palette, 0);
    if (copy == 0) {
      state.SkipWithError("CopyBitmap failed");
      break;
    }
    gdi::DeleteObject(copy);
  }
  state.SetLabel("6000x4000 -> " + std::to_string(width) + "x" + std::to_string(height));
}
BENCHMARK(BM_CopyBitmapHalftone)
    ->Args({333, 255})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
