/*
 * Paints an invented landscape row by row and feeds each row straight to libjpeg, so the whole
 * picture is never held in memory. WriteSyntheticPhoto prepares the file, the compressor, the
 * per-column table and the grain, then alternates between SceneRow and the encoder until the last
 * scanline. The same options give the same pixels, because the grain is one sequence drawn from
 * the seed in row order. Encoder errors come back by longjmp and leave as exceptions.
 */
#include "bench/imaging/synthetic_photo.h"

#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace lienzo::bench {

namespace {

// libjpeg reports fatal errors through error_exit; leaving by longjmp keeps
// them from ending the process.
struct ErrorJump {
  // Must stay the first member: libjpeg hands back a pointer to mgr, and OnError casts it to the
  // whole ErrorJump.
  jpeg_error_mgr mgr{};
  std::jmp_buf jump{};
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1);
}

class OutputFile {
 public:
  explicit OutputFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) throw std::runtime_error("cannot write " + path);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  FILE* get() const { return file_; }
  // Buffered data may fail to reach the disk as late as fclose, so its result is returned.
  // Clearing file_ keeps the destructor from closing twice.
  bool Close() {
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }

 private:
  FILE* file_;
};

class Compressor {
 public:
  Compressor() {
    cinfo_.err = jpeg_std_error(&error_.mgr);
    error_.mgr.error_exit = OnError;
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  ~Compressor() {
    if (created_) jpeg_destroy_compress(&cinfo_);
  }
  jpeg_compress_struct& cinfo() { return cinfo_; }
  ErrorJump& error() { return error_; }
  void MarkCreated() { created_ = true; }

 private:
  jpeg_compress_struct cinfo_{};
  ErrorJump error_;
  bool created_ = false;
};

// xorshift32: cheap, deterministic, and good enough to look like grain.
class Grain {
 public:
  // Xorshift maps zero to itself, so a zero seed would yield a constant sequence; it becomes 1.
  explicit Grain(uint32_t seed) : state_(seed != 0 ? seed : 1) {}
  int Next(int amplitude) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // Amplitude 9 takes the remainder by 19, 0 to 18, and shifts it to -9 to 9.
    return static_cast<int>(state_ % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
  }

 private:
  uint32_t state_;
};

uint8_t Clamp(double v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

// The scene's terms that depend on x alone, worked out once per column.
struct Columns {
  explicit Columns(int32_t width)
      : fine(width), s37(width), c37(width), s23(width), c23(width), sun(width), tree(width) {
    for (int32_t x = 0; x < width; ++x) {
      const double fx = static_cast<double>(x) / width;
      fine[x] = std::sin(fx * 900.0);
      s37[x] = std::sin(fx * 37.0);
      c37[x] = std::cos(fx * 37.0);
      s23[x] = std::sin(fx * 23.0);
      c23[x] = std::cos(fx * 23.0);
      sun[x] = std::exp(-(fx - 0.3) * (fx - 0.3) * 120.0);
      tree[x] = (fx - 0.72) * (fx - 0.72) * 40.0;
    }
  }
  std::vector<double> fine, s37, c37, s23, c23, sun, tree;
};

// One row of the scene: a sky-to-ground gradient, a soft bright spot, a dark
// oval and slow waves (the low frequencies a photograph is made of), fine
// detail, then grain shared by the channels (luminance noise) plus a little of
// each channel's own.
void SceneRow(const SyntheticPhotoOptions& options, const Columns& col, int32_t y, Grain& grain,
              std::vector<uint8_t>& row) {
  const double fy = static_cast<double>(y) / options.height;
  const double horizon = 0.55;
  const bool sky = fy < horizon;
  // Runs from 0 to 1 within each part: fy 0.275 is halfway down the sky, 0.775 halfway down the
  // ground.
  const double t = sky ? fy / horizon : (fy - horizon) / (1 - horizon);
  const double s11 = std::sin(fy * 11.0), c11 = std::cos(fy * 11.0);
  const double s17 = std::sin(-fy * 17.0), c17 = std::cos(-fy * 17.0);
  const double sunY = std::exp(-(fy - 0.35) * (fy - 0.35) * 120.0);
  const double treeY = (fy - 0.62) * (fy - 0.62) * 9.0;
  const double fineY = 12 * std::sin(fy * 700.0);
  for (int32_t x = 0; x < options.width; ++x) {
    double r, g, b;
    if (sky) {
      r = 70 + 120 * t;
      g = 120 + 90 * t;
      b = 200 + 40 * t;
    } else {
      // sin a cos b + cos a sin b gives sin(37 fx + 11 fy), a slanted wave without a sine call per
      // pixel; green does the same with 23 fx - 17 fy.
      r = 90 - 50 * t + 30 * (col.s37[x] * c11 + col.c37[x] * s11);
      g = 110 - 40 * t + 25 * (col.s23[x] * c17 + col.c23[x] * s17);
      b = 50 - 20 * t;
    }
    const double sun = col.sun[x] * sunY;
    r += 90 * sun;
    g += 70 * sun;
    b += 20 * sun;
    // An ellipse centred at (0.72, 0.62), about 0.08 of the width and 0.17 of the height to each
    // side, so it crosses the horizon.
    if (treeY + col.tree[x] < 0.25) {
      r -= 50;
      g -= 20;
      b -= 30;
    }
    const double detail = fineY * col.fine[x];
    // Four draws per pixel in a fixed order; adding or moving one changes the grain that follows.
    const int common = grain.Next(9);
    row[3 * x] = Clamp(r + detail + common + grain.Next(3));
    row[3 * x + 1] = Clamp(g + detail + common + grain.Next(3));
    row[3 * x + 2] = Clamp(b + detail + common + grain.Next(3));
  }
}

}  // namespace

void WriteSyntheticPhoto(const std::string& path, const SyntheticPhotoOptions& options) {
  // Objects with destructors are made before setjmp: longjmp runs none, but returns to this frame,
  // where the throw unwinds them. The compressor, declared after the file, is destroyed before it
  // closes.
  OutputFile out(path);
  Compressor c;
  std::vector<uint8_t> row(static_cast<size_t>(options.width) * 3);
  Grain grain(options.seed);
  const Columns columns(options.width);
  jpeg_compress_struct& cinfo = c.cinfo();
  if (setjmp(c.error().jump) != 0) throw std::runtime_error("the JPEG encoder failed");
  jpeg_create_compress(&cinfo);
  c.MarkCreated();
  jpeg_stdio_dest(&cinfo, out.get());
  cinfo.image_width = static_cast<JDIMENSION>(options.width);
  cinfo.image_height = static_cast<JDIMENSION>(options.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Derives its settings from in_color_space, so that must be set first; quality then replaces the
  // default tables.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    SceneRow(options, columns, static_cast<int32_t>(cinfo.next_scanline), grain, row);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  if (!out.Close()) throw std::runtime_error("cannot finish " + path);
}

}  // namespace lienzo::bench
