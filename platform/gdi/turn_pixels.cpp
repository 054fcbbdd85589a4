#include "platform/gdi/turn_pixels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/gdi/call_hooks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Eight by eight blocks in 256-bit registers, for processors that have them:
// chosen when the turn runs, since the build targets the plain instruction set.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define LIENZO_TURN_WIDE 1
#define LIENZO_TURN_WIDE_TARGET __attribute__((target("avx2")))
#endif

namespace lienzo::gdi {
namespace {

// Turned pixels per side of a tile: 32 source rows of 32 pixels (4 KiB at 4
// bytes a pixel) and as many turned ones sit in the first-level cache together.
constexpr int32_t kTile = 32;
// A turned picture larger than the last-level cache is written past the
// caches: it would not stay in them anyway, and a plain store first reads
// each line it writes, which costs as much memory traffic again as the
// writing (a quarter of the time of a 48 MB turn). A smaller one stays:
// whoever reads it next (the next turn of a shown picture, the copy that
// shows it) finds it there, three times faster for a full-HD turn than
// streaming it out and reading it back. The size is a common last-level
// cache's: what the system reports for one is often the whole machine's.
constexpr int64_t kStreamBytes = int64_t{24} << 20;

int64_t StreamBytes() {
  const int64_t asked = detail::g_callHooks.turnStreamBytes;
  return asked > 0 ? asked : kStreamBytes;
}

// Where the source pixels of the turned picture lie, as byte offsets: turned
// (x, y) is at origin + x * stepX + y * stepY.
struct Walk {
  const uint8_t* origin;
  ptrdiff_t stepX;
  ptrdiff_t stepY;
};

Walk WalkOf(const PixelBlock& src, int32_t pixelBytes, const Orientation& turn) {
  const SourceMap m = MapToSource(turn, src.width, src.height);
  const auto px = static_cast<ptrdiff_t>(pixelBytes);
  return Walk{src.top + m.oy * src.stride + m.ox * px,
              static_cast<ptrdiff_t>(m.ax) * px + static_cast<ptrdiff_t>(m.bx) * src.stride,
              static_cast<ptrdiff_t>(m.ay) * px + static_cast<ptrdiff_t>(m.by) * src.stride};
}

template <int32_t N, bool kClear>
inline void CopyPixel(uint8_t* to, const uint8_t* from) {
  if constexpr (N == 4 && kClear) {
    uint32_t v;
    std::memcpy(&v, from, 4);
    v &= 0x00FFFFFFu;
    std::memcpy(to, &v, 4);
  } else {
    std::memcpy(to, from, N);
  }
}

// Turned pixels x0 <= x < x1 of turned rows y0 <= y < y1, one at a time.
template <int32_t N, bool kClear>
void Pixels(const Walk& w, uint8_t* dst, ptrdiff_t dstStride, int32_t base, int32_t x0, int32_t x1,
            int32_t y0, int32_t y1) {
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* to = dst + (y - base) * dstStride + static_cast<ptrdiff_t>(x0) * N;
    const uint8_t* from = w.origin + y * w.stepY + x0 * w.stepX;
    for (int32_t x = x0; x < x1; ++x, to += N, from += w.stepX) CopyPixel<N, kClear>(to, from);
  }
}

#if defined(__SSE2__)
// Four turned rows of four pixels from four source rows: with a turn across
// the diagonal, a turned row is a source column, so the four source rows read
// as one 4 x 4 block are transposed in registers.
template <bool kClear, bool kStream>
void Block4(const Walk& w, uint8_t* dst, ptrdiff_t dstStride, int32_t x, int32_t y) {
  // Turned column x + i reads source row r_i; turned row y + k reads source
  // column c_k, and the four columns are neighbours, rising or falling.
  const uint8_t* corner = w.origin + y * w.stepY + x * w.stepX;
  const bool falling = w.stepY < 0;
  const uint8_t* first = falling ? corner + 3 * w.stepY : corner;
  const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
  const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + w.stepX));
  const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 2 * w.stepX));
  const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 3 * w.stepX));
  const __m128i t0 = _mm_unpacklo_epi32(r0, r1);
  const __m128i t1 = _mm_unpacklo_epi32(r2, r3);
  const __m128i t2 = _mm_unpackhi_epi32(r0, r1);
  const __m128i t3 = _mm_unpackhi_epi32(r2, r3);
  __m128i c[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                  _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
  if constexpr (kClear) {
    const __m128i keep = _mm_set1_epi32(0x00FFFFFF);
    for (__m128i& v : c) v = _mm_and_si128(v, keep);
  }
  uint8_t* to = dst + static_cast<ptrdiff_t>(x) * 4;
  for (int k = 0; k < 4; ++k) {
    auto* at = reinterpret_cast<__m128i*>(to + k * dstStride);
    if constexpr (kStream) {
      _mm_stream_si128(at, c[falling ? 3 - k : k]);
    } else {
      _mm_storeu_si128(at, c[falling ? 3 - k : k]);
    }
  }
}
#endif

#if defined(LIENZO_TURN_WIDE)
// Block4 eight by eight: eight source rows of eight pixels transposed in
// three rounds of shuffles (pixels, pairs, halves). Each turned row of the
// block is 32 bytes, one aligned store when the turned rows are aligned.
template <bool kClear, bool kStream>
LIENZO_TURN_WIDE_TARGET inline void Block8(const Walk& w, uint8_t* dst, ptrdiff_t dstStride,
                                           int32_t x, int32_t y) {
  const uint8_t* corner = w.origin + y * w.stepY + x * w.stepX;
  const bool falling = w.stepY < 0;
  const uint8_t* first = falling ? corner + 7 * w.stepY : corner;
  __m256i r[8];
  for (int i = 0; i < 8; ++i)
    r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + i * w.stepX));
  __m256i t[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
  }
  // u[0..3]: pixels 0, 1, 4, 5 (and 2, 3, 6, 7) of rows 0-3; u[4..7] of rows 4-7.
  const __m256i u[8] = {_mm256_unpacklo_epi64(t[0], t[2]), _mm256_unpackhi_epi64(t[0], t[2]),
                        _mm256_unpacklo_epi64(t[1], t[3]), _mm256_unpackhi_epi64(t[1], t[3]),
                        _mm256_unpacklo_epi64(t[4], t[6]), _mm256_unpackhi_epi64(t[4], t[6]),
                        _mm256_unpacklo_epi64(t[5], t[7]), _mm256_unpackhi_epi64(t[5], t[7])};
  __m256i c[8];
  for (int k = 0; k < 4; ++k) {
    c[k] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x20);
    c[k + 4] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x31);
  }
  if constexpr (kClear) {
    const __m256i keep = _mm256_set1_epi32(0x00FFFFFF);
    for (__m256i& v : c) v = _mm256_and_si256(v, keep);
  }
  uint8_t* to = dst + static_cast<ptrdiff_t>(x) * 4;
  for (int k = 0; k < 8; ++k) {
    auto* at = reinterpret_cast<__m256i*>(to + k * dstStride);
    if constexpr (kStream) {
      _mm256_stream_si256(at, c[falling ? 7 - k : k]);
    } else {
      _mm256_storeu_si256(at, c[falling ? 7 - k : k]);
    }
  }
}

// Across for 4-byte pixels in blocks of eight; what is left at the right and
// bottom edges of the turned picture goes pixel by pixel.
template <bool kClear, bool kStream>
LIENZO_TURN_WIDE_TARGET void Across8(const Walk& w, int32_t tw, uint8_t* dst, ptrdiff_t dstStride,
                                     int32_t base, int32_t first, int32_t lastRow) {
  for (int32_t ty = first; ty < lastRow; ty += kTile) {
    const int32_t ty1 = std::min(ty + kTile, lastRow);
    const int32_t y8 = ty + (ty1 - ty) / 8 * 8;
    for (int32_t tx = 0; tx < tw; tx += kTile) {
      const int32_t tx1 = std::min(tx + kTile, tw);
      const int32_t x8 = tx + (tx1 - tx) / 8 * 8;
      for (int32_t y = ty; y < y8; y += 8) {
        uint8_t* rows = dst + (y - base) * dstStride;
        for (int32_t x = tx; x < x8; x += 8) Block8<kClear, kStream>(w, rows, dstStride, x, y);
      }
      Pixels<4, kClear>(w, dst, dstStride, base, x8, tx1, ty, y8);
      Pixels<4, kClear>(w, dst, dstStride, base, tx, tx1, y8, ty1);
    }
  }
  if constexpr (kStream) _mm_sfence();
}

// Along for a row of 4-byte pixels, eight at a time: reversed with one
// permutation where the row runs backwards. Returns how many it did.
template <bool kClear>
LIENZO_TURN_WIDE_TARGET int32_t Row8(const Walk& w, const uint8_t* from, uint8_t* to, int32_t tw) {
  const bool reversed = w.stepX < 0;
  const __m256i backwards = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i keep = _mm256_set1_epi32(kClear ? 0x00FFFFFF : -1);
  int32_t x = 0;
  for (; x + 8 <= tw; x += 8) {
    const uint8_t* at = from + (reversed ? x + 7 : x) * w.stepX;
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    if (reversed) v = _mm256_permutevar8x32_epi32(v, backwards);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x * 4), _mm256_and_si256(v, keep));
  }
  return x;
}

// Whether the processor has the eight-by-eight blocks, and a test has not
// asked for narrower ones.
bool WideBlocks() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  const int32_t limit = detail::g_callHooks.turnBlockLimit;
  return has && (limit == 0 || limit >= 8);
}
#endif

// Turned rows first <= y < last, a turn across the diagonal, tile by tile;
// dst's row 0 is turned row `base`.
template <int32_t N, bool kClear, bool kStream = false>
void Across(const Walk& w, int32_t tw, uint8_t* dst, ptrdiff_t dstStride, int32_t base,
            int32_t first, int32_t lastRow) {
  for (int32_t ty = first; ty < lastRow; ty += kTile) {
    const int32_t ty1 = std::min(ty + kTile, lastRow);
    for (int32_t tx = 0; tx < tw; tx += kTile) {
      const int32_t tx1 = std::min(tx + kTile, tw);
#if defined(__SSE2__)
      if constexpr (N == 4) {
        if (detail::g_callHooks.turnBlockLimit == 1) {
          Pixels<N, kClear>(w, dst, dstStride, base, tx, tx1, ty, ty1);
          continue;
        }
        const int32_t y4 = ty + (ty1 - ty) / 4 * 4;
        const int32_t x4 = tx + (tx1 - tx) / 4 * 4;
        for (int32_t y = ty; y < y4; y += 4) {
          uint8_t* rows = dst + (y - base) * dstStride;
          for (int32_t x = tx; x < x4; x += 4) Block4<kClear, kStream>(w, rows, dstStride, x, y);
        }
        Pixels<N, kClear>(w, dst, dstStride, base, x4, tx1, ty, y4);
        Pixels<N, kClear>(w, dst, dstStride, base, tx, tx1, y4, ty1);
        continue;
      }
#endif
      Pixels<N, kClear>(w, dst, dstStride, base, tx, tx1, ty, ty1);
    }
  }
}

// A turn that keeps each row a row: copied, or reversed.
template <int32_t N, bool kClear>
void Along(const Walk& w, int32_t tw, uint8_t* dst, ptrdiff_t dstStride, int32_t base,
           int32_t first, int32_t lastRow) {
#if defined(LIENZO_TURN_WIDE)
  const bool wide = N == 4 && WideBlocks();
#endif
  for (int32_t y = first; y < lastRow; ++y) {
    uint8_t* to = dst + (y - base) * dstStride;
    const uint8_t* from = w.origin + y * w.stepY;
    if (w.stepX > 0 && !kClear) {
      std::memcpy(to, from, static_cast<size_t>(tw) * N);
      continue;
    }
    int32_t x = 0;
#if defined(LIENZO_TURN_WIDE)
    if constexpr (N == 4) {
      if (wide) x = Row8<kClear>(w, from, to, tw);
    }
#endif
#if defined(__SSE2__)
    if constexpr (N == 4) {
      const __m128i keep = _mm_set1_epi32(kClear ? 0x00FFFFFF : -1);
      const bool reversed = w.stepX < 0;
      const bool pixels = detail::g_callHooks.turnBlockLimit == 1;
      for (; !pixels && x + 4 <= tw; x += 4) {
        const uint8_t* at = from + (reversed ? x + 3 : x) * w.stepX;
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        if (reversed) v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x * 4), _mm_and_si128(v, keep));
      }
    }
#endif
    for (; x < tw; ++x) CopyPixel<N, kClear>(to + x * N, from + x * w.stepX);
  }
}

template <int32_t N, bool kClear>
void Turn(const Walk& w, bool across, int32_t tw, uint8_t* dst, ptrdiff_t dstStride, int32_t base,
          int32_t first, int32_t last) {
#if defined(__SSE2__)
  const bool large = N == 4 && across && int64_t{last - first} * tw * N > StreamBytes();
#if defined(LIENZO_TURN_WIDE)
  if (N == 4 && across && WideBlocks()) {
    // Streaming stores of a block row's 32 bytes need them aligned.
    if (large && reinterpret_cast<uintptr_t>(dst) % 32 == 0 && dstStride % 32 == 0) {
      Across8<kClear, true>(w, tw, dst, dstStride, base, first, last);
    } else {
      Across8<kClear, false>(w, tw, dst, dstStride, base, first, last);
    }
    return;
  }
#endif
  // Streaming stores need each block row's 16 bytes aligned.
  const bool stream = large && reinterpret_cast<uintptr_t>(dst) % 16 == 0 && dstStride % 16 == 0;
  if (stream) {
    Across<N, kClear, true>(w, tw, dst, dstStride, base, first, last);
    _mm_sfence();  // the streamed rows are seen by whoever reads them next
    return;
  }
#endif
  if (across) {
    Across<N, kClear>(w, tw, dst, dstStride, base, first, last);
  } else {
    Along<N, kClear>(w, tw, dst, dstStride, base, first, last);
  }
}

}  // namespace

namespace detail {
int32_t TurnBlockSide() {
  if (g_callHooks.turnBlockLimit == 1) return 1;
#if defined(LIENZO_TURN_WIDE)
  if (WideBlocks()) return 8;
#endif
#if defined(__SSE2__)
  return 4;
#else
  return 1;
#endif
}
}  // namespace detail

void TurnPixels(const PixelBlock& src, int32_t pixelBytes, const Orientation& turn, uint8_t* dst,
                ptrdiff_t dstStride, int32_t firstRow, int32_t rows, FourthByte fourth) {
  const bool across = turn.SwapsSides();
  const int32_t tw = across ? src.height : src.width;
  const int32_t th = across ? src.width : src.height;
  const int32_t first = std::max(firstRow, 0);
  const int32_t last = std::min(firstRow + std::max(rows, 0), th);
  if (tw <= 0 || first >= last) return;
  const Walk w = WalkOf(src, pixelBytes, turn);
  switch (pixelBytes) {
    case 1:
      Turn<1, false>(w, across, tw, dst, dstStride, firstRow, first, last);
      break;
    case 3:
      Turn<3, false>(w, across, tw, dst, dstStride, firstRow, first, last);
      break;
    case 4:
      if (fourth == FourthByte::kCleared) {
        Turn<4, true>(w, across, tw, dst, dstStride, firstRow, first, last);
      } else {
        Turn<4, false>(w, across, tw, dst, dstStride, firstRow, first, last);
      }
      break;
    default:
      break;
  }
}

void TurnPixelsInPlace(uint8_t* top, ptrdiff_t stride, int32_t width, int32_t height,
                       const Orientation& turn) {
  if (turn.SwapsSides() || width <= 0 || height <= 0) return;
  const bool reverse = turn.xx < 0;
  const bool upsideDown = turn.yy < 0;
  auto pixel = [](uint8_t* row, int32_t x) { return row + ptrdiff_t{x} * 4; };
  auto exchange = [](uint8_t* a, uint8_t* b) {
    uint32_t va, vb;
    std::memcpy(&va, a, 4);
    std::memcpy(&vb, b, 4);
    std::memcpy(a, &vb, 4);
    std::memcpy(b, &va, 4);
  };
  // Rows pair off with their mirror (the top-bottom mirror and the half turn)
  // or with themselves; a pair trades its pixels, reversed where need be.
  const int32_t rows = upsideDown ? (height + 1) / 2 : height;
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* a = top + y * stride;
    uint8_t* b = top + (upsideDown ? height - 1 - y : y) * stride;
    if (a == b) {
      if (reverse)
        for (int32_t x = 0; x < width / 2; ++x) exchange(pixel(a, x), pixel(a, width - 1 - x));
      continue;
    }
    for (int32_t x = 0; x < width; ++x)
      exchange(pixel(a, x), pixel(b, reverse ? width - 1 - x : x));
  }
}

}  // namespace lienzo::gdi
