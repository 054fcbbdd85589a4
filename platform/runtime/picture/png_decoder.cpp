#include "platform/runtime/picture/png_decoder.h"

#include <png.h>

#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/byte_reader.h"
#include "platform/core/error.h"
#include "platform/runtime/picture/colour_profile.h"

namespace lienzo::rt::picture {

bool SniffPng(ByteSpan data) {
  static constexpr uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return data.size() >= 8 && std::memcmp(data.data(), kSig, 8) == 0;
}

bool PeekPngSize(ByteSpan data, int32_t* width, int32_t* height, int32_t* bitsPixel) {
  const ByteReader r(data, true);
  uint32_t w = 0, h = 0, type = 0;
  uint8_t depth = 0, colour = 0;
  // The first chunk follows the 8 signature bytes: its length at 8, its type at 12, then width,
  // height, depth and colour type. The outputs are left untouched on failure.
  if (!SniffPng(data) || !r.U32(12, &type) || type != 0x49484452 /* IHDR */ || !r.U32(16, &w) ||
      !r.U32(20, &h) || !r.U8(24, &depth) || !r.U8(25, &colour))
    return false;
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
  // Channels by PNG colour type; 0 marks the types PNG does not define. Colour 6 at depth 8 gives
  // 4 * 8 = 32 bits, a palette picture at depth 4 gives 4.
  static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const int ch = colour < 7 ? kChannels[colour] : 0;
  if (ch == 0) return false;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  *bitsPixel = ch * depth;
  return true;
}

namespace {

[[noreturn]] void OnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep out, size_t length) {
  auto* in = static_cast<CodecInput*>(png_get_io_ptr(png));
  // A short read has to stop libpng here, as it would otherwise take the unfilled rest of `out` as
  // data.
  if (in->Read(out, length) < length) png_error(png, "truncated");
}

// Owns the read and info structs; movable, never copied.
class PngReader {
 public:
  PngReader() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  PngReader(PngReader&& o) noexcept
      : png_(std::exchange(o.png_, nullptr)), info_(std::exchange(o.info_, nullptr)) {}
  PngReader& operator=(PngReader&&) = delete;
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  ~PngReader() {
    if (png_ != nullptr)
      png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
  }
  bool ok() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// The colour space the file declares, in the order PNG ranks its chunks:
// an embedded profile first (libpng has already dropped one it finds
// broken or of the wrong colour type), then sRGB, then cHRM and gAMA.
ColourTransformPtr PngColour(png_structp png, png_infop info, bool grey) {
  const ColourSamples samples = grey ? ColourSamples::kGreyBgra : ColourSamples::kBgra;
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0 && profile != nullptr) {
    bool usable = false;
    ColourTransformPtr t = ColourTransform::FromIcc(ByteSpan(profile, length), samples, &usable);
    // An unusable profile is as none, and then the chunks below speak; a
    // usable one (sRGB's own too) outranks them.
    if (usable) return t;
  }
  PngColourChunks chunks;
  chunks.srgb = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
  double gamma = 0;
  if (png_get_gAMA(png, info, &gamma) != 0) chunks.gamma = gamma;
  std::array<double, 8> c{};
  if (png_get_cHRM(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) != 0)
    chunks.chromaticities = c;
  return ColourTransform::FromPng(chunks, samples);
}

// An interlaced picture's rows are complete only after its last pass, so it
// is held whole while it decodes. Shown smaller, one whose whole picture
// would pass the codec bound comes from its first passes alone, which hold
// every pixel on a grid of 8, 4 or 2: the coarsest grid that still keeps the
// shrink margin over the shown size, as JPEG's reduced scales do. Passes 1,
// 1-3 and 1-5 (0, 0-2 and 0-4 as libpng counts them) make those grids. 1:
// the whole picture (smaller ones keep their exact average).
int32_t PassGrid(png_uint_32 w, png_uint_32 h, ShownSize shown, int* passes) {
  if (!shown.known() || int64_t{w} * int64_t{h} * 4 <= kMaxCodecBytes) return 1;
  static constexpr struct {
    int32_t grid;
    int passes;
  } kGrids[] = {{8, 1}, {4, 3}, {2, 5}};
  for (const auto& g : kGrids) {
    const int64_t gw = (int64_t{w} + g.grid - 1) / g.grid;
    const int64_t gh = (int64_t{h} + g.grid - 1) / g.grid;
    if (gw * kShrinkMarginDenominator >= int64_t{shown.width} * kShrinkMarginNumerator &&
        gh * kShrinkMarginDenominator >= int64_t{shown.height} * kShrinkMarginNumerator) {
      *passes = g.passes;
      return g.grid;
    }
  }
  return 1;
}

// Reads the passes into `r`, the picture on a grid of `grid`, a pass row at
// a time through `scratch`; then the passes after them, only to see that the
// file holds them whole (a cut file is refused, however far it got).
void ReadPasses(png_structp png, png_uint_32 w, png_uint_32 h, int32_t grid, int passes,
                const Raster& r, std::vector<uint8_t>& scratch) {
  for (int pass = 0; pass < 7; ++pass) {
    const png_uint_32 cols = PNG_PASS_COLS(w, pass);
    const png_uint_32 passRows = PNG_PASS_ROWS(h, pass);
    if (cols == 0) continue;  // libpng skips an empty pass
    for (png_uint_32 k = 0; k < passRows; ++k) {
      png_read_row(png, scratch.data(), nullptr);
      if (pass >= passes) continue;
      const png_uint_32 y = PNG_PASS_START_ROW(pass) + k * (1u << PNG_PASS_ROW_SHIFT(pass));
      uint8_t* out = r.Row(static_cast<int32_t>(y / static_cast<png_uint_32>(grid)));
      for (png_uint_32 i = 0; i < cols; ++i) {
        const png_uint_32 x = PNG_PASS_START_COL(pass) + i * (1u << PNG_PASS_COL_SHIFT(pass));
        std::memcpy(out + 4 * static_cast<size_t>(x / static_cast<png_uint_32>(grid)),
                    scratch.data() + 4 * static_cast<size_t>(i), 4);
      }
    }
  }
}

// The setjmp region: only trivially destructible locals (the colour
// transform and the buffers are the caller's).
bool Run(png_structp png, png_infop info, CodecInput& input, RasterSink& sink,
         std::vector<png_bytep>& rows, std::vector<uint8_t>& scratch, ColourTransformPtr& transform,
         bool* hasAlpha) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_read_fn(png, &input, OnRead);
  png_set_user_limits(png, static_cast<uint32_t>(kMaxDimension),
                      static_cast<uint32_t>(kMaxDimension));
  png_set_chunk_cache_max(png, 256);
  png_set_chunk_malloc_max(png, 8u << 20);
  png_read_info(png, info);

  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  CheckRasterSize(w, h);

  transform = PngColour(png, info, (colour & PNG_COLOR_MASK_COLOR) == 0);
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  *hasAlpha = trns || (colour & PNG_COLOR_MASK_ALPHA) != 0;
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (trns) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!*hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  int passes = 0;
  const int32_t grid = interlace == PNG_INTERLACE_NONE ? 1 : PassGrid(w, h, sink.shown, &passes);
  // The passes are taken apart here when only some are needed.
  if (grid == 1) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{w} * 4) return false;

  if (grid > 1) {
    const auto gw = static_cast<int32_t>((w + static_cast<png_uint_32>(grid) - 1) / grid);
    const auto gh = static_cast<int32_t>((h + static_cast<png_uint_32>(grid) - 1) / grid);
    const Raster r = sink.Allocate(gw, gh);
    scratch.resize(size_t{w} * 4);
    ReadPasses(png, w, h, grid, passes, r, scratch);
    if (transform)
      for (int32_t y = 0; y < gh; ++y) transform->Apply(r.Row(y), gw);
    return true;
  }

  // Interlaced rows are complete only after the last pass: those need the whole raster.
  RowSink* stream = interlace == PNG_INTERLACE_NONE
                        ? sink.StreamRows(static_cast<int32_t>(w), static_cast<int32_t>(h),
                                          RowOrder::kTopDown, *hasAlpha)
                        : nullptr;
  if (stream != nullptr) {
    for (png_uint_32 y = 0; y < h; ++y) {
      png_read_row(png, stream->Row(), nullptr);
      if (transform) transform->Apply(stream->Row(), static_cast<int32_t>(w));
      stream->Push();
    }
    return true;
  }
  const Raster r = sink.Allocate(static_cast<int32_t>(w), static_cast<int32_t>(h));
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = r.Row(static_cast<int32_t>(y));
  png_read_image(png, rows.data());
  if (transform)
    for (png_uint_32 y = 0; y < h; ++y) transform->Apply(rows[y], static_cast<int32_t>(w));
  return true;
}

}  // namespace

DecodeResult DecodePng(CodecInput& input, RasterSink& sink) {
  PngReader reader;
  if (!reader.ok()) Raise(err::kOutOfMemory);
  std::vector<png_bytep> rows;
  std::vector<uint8_t> scratch;
  ColourTransformPtr transform;
  bool hasAlpha = false;
  if (!Run(reader.png(), reader.info(), input, sink, rows, scratch, transform, &hasAlpha)) {
    input.RaiseReadFailure();
    return input.truncated() ? Incomplete() : Invalid();
  }
  return Decoded(hasAlpha);
}

DecodeResult DecodePng(ByteSpan data, RasterSink& sink) {
  CodecInput input(data);
  return DecodePng(input, sink);
}

}  // namespace lienzo::rt::picture
