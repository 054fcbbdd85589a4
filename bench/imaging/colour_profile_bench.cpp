// What a colour profile costs a shown photograph: the 24-megapixel JPEG into
// a 333 x 255 picture as the control shows it (decoded at 1/8 and averaged as
// it is decoded), without a profile and with a Display P3 one, whose rows are
// then converted to sRGB before the average. Milliseconds, best of the
// repetitions; the last line is the tagged file's cost over the untagged one's
// (the bound: 1.1), on one core and on the cores the decoder takes (whose
// wall times a loaded machine makes noisy).
//
//   bench_colour_profile [benchmark flags...]
#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/imaging/synthetic_photo.h"
#include "platform/runtime/picture/jpeg_testing.h"
#include "platform/runtime/picture/load_picture.h"

namespace {

std::string g_plain, g_tagged;

double Min(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

std::vector<uint8_t> DisplayP3Profile() {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
  static constexpr cmsFloat64Number kSrgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92,
                                                0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, kSrgb);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(p, bytes.data(), &size);
  cmsCloseProfile(p);
  return bytes;
}

// The same file with the profile in one APP2 marker after SOI.
void WriteTagged(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  const std::string jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::vector<uint8_t> profile = DisplayP3Profile();
  std::string segment = "\xFF\xE2";
  const size_t length = 2 + 14 + profile.size();
  segment.push_back(static_cast<char>(length >> 8));
  segment.push_back(static_cast<char>(length & 0xFF));
  segment.append("ICC_PROFILE", 12);
  segment += "\x01\x01";
  segment.append(reinterpret_cast<const char*>(profile.data()), profile.size());
  std::ofstream(to, std::ios::binary) << jpeg.substr(0, 2) << segment << jpeg.substr(2);
}

// `state.range(0)`: the JPEG decoder's workers (1: one core, 0: its own
// choice, several cores for a file this large).
void Show(benchmark::State& state, const std::string* path) {
  const lienzo::rt::picture::testing::ScopedJpegThreads threads(
      static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    lienzo::ole::PicturePtr picture = lienzo::rt::LoadPicture(*path, {333, 255, true});
    benchmark::DoNotOptimize(picture.get());
  }
}

// Keeps each benchmark's best repetition for the ratio at the end.
class BestOf : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.aggregate_name == "min")
        real[r.run_name.function_name + r.run_name.args] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> real;
};

}  // namespace

int main(int argc, char** argv) {
  char folder[] = "/tmp/lienzo-colour-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  g_plain = std::string(folder) + "/photo.jpg";
  g_tagged = std::string(folder) + "/photo-p3.jpg";
  lienzo::bench::WriteSyntheticPhoto(g_plain);
  WriteTagged(g_plain, g_tagged);

  for (const auto& [name, path] :
       {std::pair{"ShowUntagged", &g_plain}, {"ShowDisplayP3", &g_tagged}})
    benchmark::RegisterBenchmark(name, Show, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0)
        ->Repetitions(5)
        ->ComputeStatistics("min", Min)
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(0);
  benchmark::Initialize(&argc, argv);
  BestOf reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const char* threads : {"threads:1", "threads:0"}) {
    const auto plain = reporter.real.find(std::string("ShowUntagged") + threads);
    const auto tagged = reporter.real.find(std::string("ShowDisplayP3") + threads);
    if (plain != reporter.real.end() && tagged != reporter.real.end() && plain->second > 0)
      std::printf("24 MP JPEG into 333 x 255 (%s): %.2f ms untagged, %.2f ms Display P3: %.3fx\n",
                  threads[8] == '1' ? "one core" : "the decoder's cores", plain->second,
                  tagged->second, tagged->second / plain->second);
  }
  std::remove(g_plain.c_str());
  std::remove(g_tagged.c_str());
  rmdir(folder);
  return 0;
}
