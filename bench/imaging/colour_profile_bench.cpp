// What a colour profile costs a shown photograph: the 24-megapixel JPEG into
// a 333 x 255 picture as the control shows it (decoded at 1/4, the scale
// that keeps 2.5 times the shown size, 1.5 megapixels, and averaged as it is
// decoded), without a profile and with a Display P3 one, whose rows are
// then converted to sRGB before the average; and the same photograph as a
// print asset (CMYK) without a profile and with a press profile's table of
// ink to Lab, whose ink is then converted through it instead of the plain
// formula. Milliseconds, best of the repetitions; the last lines are each
// tagged file's cost over its untagged twin's (the bound for the photograph:
// 1.1), on one core and on the cores the decoder takes (whose wall times a
// loaded machine makes noisy).
//
//   bench_colour_profile [benchmark flags...]
#include <benchmark/benchmark.h>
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
#include "tests/platform/picture/colour_fixtures.h"
#include "tests/platform/picture/libjpeg_encoder.h"

namespace {

std::string g_plain, g_tagged, g_cmyk, g_cmykTagged;

double Min(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `jpeg` with `profile` in one APP2 marker after SOI, written to `to`.
void WriteTagged(const std::string& jpeg, const std::vector<uint8_t>& profile,
                 const std::string& to) {
  std::string segment = "\xFF\xE2";
  const size_t length = 2 + 14 + profile.size();
  segment.push_back(static_cast<char>(length >> 8));
  segment.push_back(static_cast<char>(length & 0xFF));
  segment.append("ICC_PROFILE", 12);
  segment += "\x01\x01";
  segment.append(reinterpret_cast<const char*>(profile.data()), profile.size());
  std::ofstream(to, std::ios::binary) << jpeg.substr(0, 2) << segment << jpeg.substr(2);
}

// The photograph as a print asset: its pixels as ink with the grey taken
// into black, stored as Adobe's CMYK JPEGs store it (255 - ink).
std::string CmykOf(const std::string& rgbJpeg) {
  lienzo::rt::picture::LibjpegEncoding e;
  const std::vector<uint8_t> rgb =
      lienzo::rt::picture::colour_fixtures::DecodeSamples(rgbJpeg, 3, &e.width, &e.height);
  e.components = 4;
  e.quality = 90;
  std::vector<uint8_t> ink(rgb.size() / 3 * 4);
  for (size_t i = 0; i < rgb.size() / 3; ++i) {
    const uint8_t* p = &rgb[i * 3];
    uint8_t* out = &ink[i * 4];
    const uint8_t most = std::max({p[0], p[1], p[2]});
    // 255 - ink: the colour's share of the brightest channel, then black.
    for (int c = 0; c < 3; ++c) out[c] = most == 0 ? 255 : static_cast<uint8_t>(p[c] * 255 / most);
    out[3] = most;
  }
  const std::vector<uint8_t> bytes = lienzo::rt::picture::EncodeWithLibjpeg(e, ink);
  return {bytes.begin(), bytes.end()};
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
  g_cmyk = std::string(folder) + "/print.jpg";
  g_cmykTagged = std::string(folder) + "/print-press.jpg";
  lienzo::bench::WriteSyntheticPhoto(g_plain);
  const std::string photo = ReadFile(g_plain);
  using lienzo::rt::picture::colour_fixtures::ProfileBytes;
  using lienzo::rt::picture::colour_fixtures::ProfileKind;
  WriteTagged(photo, ProfileBytes(ProfileKind::kDisplayP3), g_tagged);
  const std::string print = CmykOf(photo);
  std::ofstream(g_cmyk, std::ios::binary) << print;
  WriteTagged(print, ProfileBytes(ProfileKind::kCmykTable), g_cmykTagged);

  for (const auto& [name, path] : {std::pair{"ShowUntagged", &g_plain},
                                   {"ShowDisplayP3", &g_tagged},
                                   {"ShowCmykUntagged", &g_cmyk},
                                   {"ShowCmykPress", &g_cmykTagged}})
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
  const struct {
    const char *what, *plain, *tagged, *profile;
  } pairs[] = {{"24 MP JPEG", "ShowUntagged", "ShowDisplayP3", "Display P3"},
               {"24 MP CMYK JPEG", "ShowCmykUntagged", "ShowCmykPress", "press profile"}};
  for (const auto& pair : pairs)
    for (const char* threads : {"threads:1", "threads:0"}) {
      const auto plain = reporter.real.find(std::string(pair.plain) + threads);
      const auto tagged = reporter.real.find(std::string(pair.tagged) + threads);
      if (plain != reporter.real.end() && tagged != reporter.real.end() && plain->second > 0)
        std::printf("%s into 333 x 255 (%s): %.2f ms untagged, %.2f ms %s: %.3fx\n", pair.what,
                    threads[8] == '1' ? "one core" : "the decoder's cores", plain->second,
                    tagged->second, pair.profile, tagged->second / plain->second);
    }
  for (const std::string* path : {&g_plain, &g_tagged, &g_cmyk, &g_cmykTagged})
    std::remove(path->c_str());
  rmdir(folder);
  return 0;
}
