// Showing a 12-megapixel AVIF, HEIC and JPEG XL picture in a 333 x 255
// control: the picture loader's shown load (LoadPicture with averaged set, the call
// mostrarFoto makes), in process, milliseconds, the best of the repetitions
// reported as the "min" aggregate for bench/imaging/compare_heif_jxl.sh.
//
//   bench_heif_jxl FILE... [benchmark flags...]
//
// Each FILE is one benchmark, named after its extension.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime/picture/load_picture.h"

namespace {

double Min(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

void Show(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    lienzo::ole::PicturePtr pic = lienzo::rt::LoadPicture(path, {333, 255, true});
    benchmark::DoNotOptimize(pic.get());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest{argv[0]};
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) == 0) {
      rest.push_back(argv[i]);
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: bench_heif_jxl FILE... [benchmark flags]\n");
    return 2;
  }
  for (const std::string& file : files) {
    const std::string kind = file.substr(file.find_last_of('.') + 1);
    benchmark::RegisterBenchmark(("BM_ShowAsShown/" + kind).c_str(), Show, file)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0)
        ->Repetitions(5)
        ->ComputeStatistics("min", Min);
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
