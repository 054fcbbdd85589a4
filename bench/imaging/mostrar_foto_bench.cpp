// Showing a 24-megapixel photograph, step by step and whole: libjpeg-turbo's
// decode alone (the floor inside this process), the picture loader
// (rt::LoadPicture), CopyBitmap's HALFTONE stretch of the loaded picture, and
// mostrarFoto through the embedded control into a 333 x 255 and a 1920 x 1080
// control. Milliseconds; every benchmark also reports the best of its
// repetitions as the "min" aggregate, the figure bench/imaging/compare_tools.sh
// sets beside the command-line tools' best run.
//
//   bench_mostrar_foto [--photo FILE] [--make-photo] [--photo-size WxH] [benchmark flags...]
//
// The JPEG (6000 x 4000, quality 90) is made at start-up; --photo names where
// it goes (and keeps it afterwards), --make-photo only writes it and exits.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/imaging/synthetic_photo.h"
#include "imaging/modCopyBitmap.h"
#include "lienzo/lienzo.h"
#include "platform/gdi/gdi.h"
#include "platform/runtime/picture/load_picture.h"

namespace {

using namespace lienzo;

std::string& PhotoPath() {
  static std::string path;
  return path;
}

double Min(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Every benchmark here: milliseconds of wall time, a few repetitions, the
// best of them reported beside the mean.
void Timing(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(1.0)
      ->Repetitions(5)
      ->ComputeStatistics("min", Min);
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ErrorJump {
  jpeg_error_mgr mgr{};
  std::jmp_buf jump{};
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1);
}

class Decompressor {
 public:
  Decompressor() {
    cinfo_.err = jpeg_std_error(&error_.mgr);
    error_.mgr.error_exit = OnError;
    jpeg_create_decompress(&cinfo_);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  ~Decompressor() { jpeg_destroy_decompress(&cinfo_); }
  jpeg_decompress_struct& cinfo() { return cinfo_; }
  ErrorJump& error() { return error_; }

 private:
  jpeg_decompress_struct cinfo_{};
  ErrorJump error_;
};

// The file read whole and decoded to 4-byte BGRX rows, as the loader does,
// without the loader's section, checks or picture object around it.
bool DecodeToBgrx(const std::string& path, std::vector<uint8_t>& pixels) {
  const std::vector<uint8_t> bytes = ReadWhole(path);
  if (bytes.empty()) return false;
  Decompressor d;
  jpeg_decompress_struct& cinfo = d.cinfo();
  if (setjmp(d.error().jump) != 0) return false;
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
  cinfo.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&cinfo);
  const size_t stride = size_t{cinfo.output_width} * 4;
  pixels.resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {pixels.data() + stride * cinfo.output_scanline};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

void BM_DecodeOnly(benchmark::State& state) {
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    if (!DecodeToBgrx(PhotoPath(), pixels)) {
      state.SkipWithError("libjpeg-turbo could not decode the photograph");
      return;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel("libjpeg-turbo 6000x4000 to BGRX");
}
BENCHMARK(BM_DecodeOnly)->Apply(Timing);

void BM_LoadPicture(benchmark::State& state) {
  for (auto _ : state) {
    try {
      ole::PicturePtr picture = rt::LoadPicture(PhotoPath());
      benchmark::DoNotOptimize(picture.get());
    } catch (const rt::Error& e) {
      state.SkipWithError(("LoadPicture failed: " + e.description()).c_str());
      return;
    }
  }
  state.SetLabel("6000x4000 JPEG");
}
BENCHMARK(BM_LoadPicture)->Apply(Timing);

// The stretch mostrarFoto makes from the loaded picture, on the same pixels.
void BM_HalftoneOfLoaded(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  ole::PicturePtr picture;
  try {
    picture = rt::LoadPicture(PhotoPath());
  } catch (const rt::Error& e) {
    state.SkipWithError(("LoadPicture failed: " + e.description()).c_str());
    return;
  }
  for (auto _ : state) {
    int32_t palette = 0;
    const gdi::HBITMAP copy =
        CopyBitmap(picture->Handle(), 0, width, height, 0, gdi::HALFTONE, palette, 0);
    if (copy == 0) {
      state.SkipWithError("CopyBitmap failed");
      return;
    }
    gdi::DeleteObject(copy);
  }
  state.SetLabel("6000x4000 -> " + std::to_string(width) + "x" + std::to_string(height));
}
BENCHMARK(BM_HalftoneOfLoaded)->Args({333, 255})->Args({1920, 1080})->Apply(Timing);

// The whole call as a host makes it: loader, stretch, picture object, picture
// box. The control is made and sized once, outside the timing.
void BM_MostrarFoto(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  Control control = Control::Create();
  control.Resize(width, height);
  for (auto _ : state) {
    const rt::InvokeResult r = control.Call("mostrarFoto", {rt::Variant(PhotoPath())});
    if (!r.ok()) {
      state.SkipWithError(("mostrarFoto failed: " + r.description).c_str());
      return;
    }
  }
  const rt::Snapshot shown = control.Render();
  if (shown.width != width || shown.height != height) {
    state.SkipWithError("the control does not show the picture at its size");
  }
  state.SetLabel("6000x4000 JPEG in " + std::to_string(width) + "x" + std::to_string(height));
}
BENCHMARK(BM_MostrarFoto)->Args({333, 255})->Args({1920, 1080})->Apply(Timing);

}  // namespace

int main(int argc, char** argv) {
  std::string photo;
  bool makeOnly = false;
  lienzo::bench::SyntheticPhotoOptions spec;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--photo") == 0 && i + 1 < argc) {
      photo = argv[++i];
    } else if (std::strcmp(argv[i], "--make-photo") == 0) {
      makeOnly = true;
    } else if (std::strcmp(argv[i], "--photo-size") == 0 && i + 1 < argc) {
      // Other sizes for the tools' comparison (the benchmarks below assume the default).
      if (std::sscanf(argv[++i], "%dx%d", &spec.width, &spec.height) != 2) return 2;
    } else {
      rest.push_back(argv[i]);
    }
  }
  const bool temporary = photo.empty();
  if (temporary) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lienzo-photo-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
      std::perror("mkstemp");
      return 1;
    }
    close(fd);
    photo = pattern;
  }
  try {
    lienzo::bench::WriteSyntheticPhoto(photo, spec);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_mostrar_foto: %s\n", e.what());
    if (temporary) unlink(photo.c_str());
    return 1;
  }
  if (makeOnly) return 0;
  PhotoPath() = photo;

  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) {
    if (temporary) unlink(photo.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (temporary) unlink(photo.c_str());
  return 0;
}
