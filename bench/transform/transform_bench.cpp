// clsTrans on screen-format surfaces beside what the same work costs without
// the drawing layer: a plain loop turning a pixel array, and a memcpy of the
// surface's bytes. Every benchmark reports nanoseconds per pixel ("ns/px").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/transform/test_surface.h"
#include "transform/clsTrans.h"

namespace {

using lienzo::clsTrans;
using lienzo::rotation;
using lienzo::gdi::HDC;

// Names one fixed surface as the destination, as the control's listener does.
struct FixedDestination : lienzo::clsTransEvents {
  HDC dc = 0;
  void SizeImage(int16_t&, int16_t&, int32_t& NewDC) override { NewDC = dc; }
  void ClassError(std::string&) override {}
};

void Fill(HDC dc, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      lienzo::gdi::SetPixelV(dc, x, y,
                             static_cast<uint32_t>(x * 2654435761u ^ y * 40503u) & 0xFFFFFFu);
    }
  }
}

void ReportPerPixel(benchmark::State& state, int64_t pixels) {
  state.SetItemsProcessed(state.iterations() * pixels);
  // Seconds per pixel, printed with its prefix ("2.5ns").
  state.counters["per_px"] = benchmark::Counter(
      static_cast<double>(pixels),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void TransImage(benchmark::State& state, rotation trans) {
  const auto width = static_cast<int16_t>(state.range(0));
  const auto height = static_cast<int16_t>(state.range(1));
  const bool quarter = lienzo::IsQuarterTurn(trans);
  lienzo::testing::TestSurface source(width, height);
  // A quarter turn goes to a surface of the turned size; mirrors go back onto
  // the source, as the control asks for them.
  lienzo::testing::TestSurface turned(quarter ? height : 1, quarter ? width : 1);
  if (!source.ok() || !turned.ok()) {
    state.SkipWithError("could not make the surfaces");
    return;
  }
  Fill(source.dc(), width, height);
  FixedDestination listener;
  listener.dc = quarter ? turned.dc() : source.dc();

  for (auto _ : state) {
    clsTrans engine(&listener);
    if (engine.TransImage(source.dc(), width, height, trans) != lienzo::rt::kTrue) {
      state.SkipWithError("TransImage failed");
      return;
    }
    benchmark::ClobberMemory();
  }
  ReportPerPixel(state, int64_t{width} * height);
}

void QuarterTurn(benchmark::State& state) {
  TransImage(state, lienzo::rotation_90);
}
void HalfTurn(benchmark::State& state) {
  TransImage(state, lienzo::rotation_180);
}
void HorizontalMirror(benchmark::State& state) {
  TransImage(state, lienzo::Horizontal_flip);
}
void VerticalMirror(benchmark::State& state) {
  TransImage(state, lienzo::Vertical_flip);
}
void QuarterTurnBack(benchmark::State& state) {
  TransImage(state, lienzo::rotation_270);
}

// A shown picture turned again and again: each turn reads the result of the
// one before (as the control's next rotate reads Picture1), so what the last
// turn left in the caches, and which work memory it gets, count.
void QuarterTurnOfTheLastResult(benchmark::State& state) {
  const auto width = static_cast<int16_t>(state.range(0));
  const auto height = static_cast<int16_t>(state.range(1));
  lienzo::testing::TestSurface wide(width, height);
  lienzo::testing::TestSurface tall(height, width);
  if (!wide.ok() || !tall.ok()) {
    state.SkipWithError("could not make the surfaces");
    return;
  }
  Fill(wide.dc(), width, height);
  FixedDestination listener;
  bool fromWide = true;
  for (auto _ : state) {
    listener.dc = fromWide ? tall.dc() : wide.dc();
    clsTrans engine(&listener);
    const HDC source = fromWide ? wide.dc() : tall.dc();
    const int16_t w = fromWide ? width : height;
    const int16_t h = fromWide ? height : width;
    if (engine.TransImage(source, w, h, lienzo::rotation_90) != lienzo::rt::kTrue) {
      state.SkipWithError("TransImage failed");
      return;
    }
    fromWide = !fromWide;
    benchmark::ClobberMemory();
  }
  ReportPerPixel(state, int64_t{width} * height);
}

// A clockwise quarter turn of a plain pixel array, in the engine's order:
// down each source column, along each result row.
void ReferenceQuarterTurn(benchmark::State& state) {
  const auto width = static_cast<size_t>(state.range(0));
  const auto height = static_cast<size_t>(state.range(1));
  std::vector<uint32_t> src(width * height);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i * 2654435761u);
  std::vector<uint32_t> dst(width * height);
  for (auto _ : state) {
    for (size_t x = 0; x < width; ++x) {
      uint32_t* row = &dst[x * height];
      for (size_t y = 0; y < height; ++y) row[height - 1 - y] = src[y * width + x];
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  ReportPerPixel(state, static_cast<int64_t>(width * height));
}

// One copy of a surface's bytes.
void ReferenceMemcpy(benchmark::State& state) {
  const auto pixels = static_cast<size_t>(state.range(0) * state.range(1));
  std::vector<uint32_t> src(pixels, 0x00808080u);
  std::vector<uint32_t> dst(pixels);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), pixels * sizeof(uint32_t));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  ReportPerPixel(state, static_cast<int64_t>(pixels));
}

// The drawing layer's share of a mirror, call by call: making and releasing
// the work surface, the saving block copy, the mirrored stretch copy.
void WorkSurfaceOnly(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  lienzo::testing::TestSurface source(width, height);
  for (auto _ : state) {
    const HDC memory = lienzo::gdi::CreateCompatibleDC(source.dc());
    const auto bitmap = lienzo::gdi::CreateCompatibleBitmap(source.dc(), width, height);
    const auto previous = lienzo::gdi::SelectObject(memory, bitmap);
    lienzo::gdi::DeleteObject(lienzo::gdi::SelectObject(memory, previous));
    lienzo::gdi::DeleteDC(memory);
  }
  ReportPerPixel(state, int64_t{width} * height);
}

void BlockCopyOnly(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  lienzo::testing::TestSurface source(width, height);
  lienzo::testing::TestSurface copy(width, height);
  for (auto _ : state) {
    lienzo::gdi::BitBlt(copy.dc(), 0, 0, width, height, source.dc(), 0, 0, lienzo::gdi::SRCCOPY);
    benchmark::ClobberMemory();
  }
  ReportPerPixel(state, int64_t{width} * height);
}

void MirroredStretchOnly(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  lienzo::testing::TestSurface source(width, height);
  lienzo::testing::TestSurface copy(width, height);
  for (auto _ : state) {
    lienzo::gdi::StretchBlt(copy.dc(), width - 1, 0, -width, height, source.dc(), 0, 0, width,
                            height, lienzo::gdi::SRCCOPY);
    benchmark::ClobberMemory();
  }
  ReportPerPixel(state, int64_t{width} * height);
}

// The quarter turn's pixel calls alone, in the engine's order, without the
// engine around them.
void PixelCallsOnly(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  lienzo::testing::TestSurface source(width, height);
  lienzo::testing::TestSurface turned(height, width);
  Fill(source.dc(), width, height);
  for (auto _ : state) {
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t y = 0; y < height; ++y) {
        lienzo::gdi::SetPixelV(turned.dc(), height - 1 - y, x,
                               lienzo::gdi::GetPixel(source.dc(), x, y));
      }
    }
    benchmark::ClobberMemory();
  }
  ReportPerPixel(state, int64_t{width} * height);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({4000, 3000})->Unit(benchmark::kMillisecond);
}

BENCHMARK(QuarterTurn)->Apply(Sizes);
BENCHMARK(QuarterTurnOfTheLastResult)->Apply(Sizes);
BENCHMARK(ReferenceQuarterTurn)->Apply(Sizes);
BENCHMARK(HalfTurn)->Apply(Sizes);
BENCHMARK(HorizontalMirror)->Apply(Sizes);
BENCHMARK(VerticalMirror)->Apply(Sizes);
BENCHMARK(QuarterTurnBack)->Apply(Sizes);
BENCHMARK(ReferenceMemcpy)->Apply(Sizes);
BENCHMARK(PixelCallsOnly)->Apply(Sizes);
BENCHMARK(WorkSurfaceOnly)->Apply(Sizes);
BENCHMARK(BlockCopyOnly)->Apply(Sizes);
BENCHMARK(MirroredStretchOnly)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
