// Saving what the control shows at 1920 x 1080: each format's encoder, and
// for PNG the simplified libpng call the host used before (adaptive filters,
// zlib's default strategy) as the figure to beat. The shown picture is the
// demo photograph stretched by the control itself, as `lienzo --save` sees it.
#include <png.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/common/snapshot_file.h"
#include "lienzo/lienzo.h"

namespace {

using lienzo::hosts::SnapshotFormat;

const lienzo::rt::Snapshot& Shown() {
  static const lienzo::rt::Snapshot shot = [] {
    lienzo::Control control = lienzo::Control::Create();
    control.Resize(1920, 1080);
    const lienzo::rt::InvokeResult r = control.Call(
        "mostrarFoto", {lienzo::rt::Variant(LIENZO_SOURCE_DIR "/hosts/demo/sample.jpg")});
    if (!r.ok()) throw std::runtime_error(r.description);
    return control.Render();
  }();
  return shot;
}

void Encode(benchmark::State& state, SnapshotFormat format) {
  const lienzo::rt::Snapshot& shot = Shown();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string file = lienzo::hosts::EncodeSnapshot(shot, format);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

// The earlier writer: RGB rows handed to png_image_write_to_memory.
void SimplifiedPng(benchmark::State& state) {
  const lienzo::rt::Snapshot& shot = Shown();
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> rgb(shot.pixels.size() * 3);
    for (size_t i = 0; i < shot.pixels.size(); ++i) {
      rgb[i * 3] = static_cast<uint8_t>(shot.pixels[i] >> 16);
      rgb[i * 3 + 1] = static_cast<uint8_t>(shot.pixels[i] >> 8);
      rgb[i * 3 + 2] = static_cast<uint8_t>(shot.pixels[i]);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(shot.width);
    image.height = static_cast<png_uint_32>(shot.height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
    bytes = size;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(Encode, Png, SnapshotFormat::Png)->Unit(benchmark::kMillisecond);
BENCHMARK(SimplifiedPng)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, Jpeg92, SnapshotFormat::Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, Bmp, SnapshotFormat::Bmp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, WebpLossless, SnapshotFormat::Webp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
