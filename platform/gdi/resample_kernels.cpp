/*
 * Computes the weighted sums and rounded divisions behind area-averaged scaling, on four
 * interleaved 32-bit sums per pixel. Work flows in one of two orders: HorizontalPass, then MulAdd2
 * or MulAdd down the rows, then DivideChannels; or ColumnInit and the ColumnAdd functions down the
 * rows, then RowTaps across. Half the divisor must enter each sum exactly once: RowTaps adds it
 * itself, whereas DivideChannels expects it to be there already. Vector and portable paths are
 * interchangeable as long as sums stay below 2^31 and quotients fit a byte.
 */
#include "platform/gdi/resample_kernels.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LIENZO_X86_DISPATCH 1
#else
#define LIENZO_X86_DISPATCH 0
#endif

namespace lienzo::gdi::detail::kernels {
namespace {
// Read on every call of the kernels that test it, so a change takes effect from the next call. The
// loops marked LIENZO_VECTOR_CLONES do not consult it.
bool g_simd = true;
}  // namespace

void EnableSimd(bool on) {
  g_simd = on;
}
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// GCC builds an AVX2 and a baseline body of each marked function and the loader picks one for the
// CPU. Unsigned integer arithmetic makes both give identical sums.
#define LIENZO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LIENZO_VECTOR_CLONES
#endif

// One source row (BGRX bytes) through the horizontal taps: four channel sums
// per destination pixel.
void HorizontalPass(const uint8_t* in, const TapPair* pairs, const int32_t* first, size_t nx,
                    uint32_t* out) {
#if LIENZO_X86_DISPATCH
  // These intrinsics are all SSE2, which every x86-64 CPU has, so no CPU check is needed here,
  // unlike in RowTaps.
  if (g_simd) {
    const __m128i zero = _mm_setzero_si128();
    for (size_t i = 0; i < nx; ++i) {
      __m128i sum = zero;
      for (int32_t p = first[i]; p < first[i + 1]; ++p) {
        int32_t va, vb;
        std::memcpy(&va, in + 4 * static_cast<ptrdiff_t>(pairs[p].a), 4);
        std::memcpy(&vb, in + 4 * static_cast<ptrdiff_t>(pairs[p].b), 4);
        // Interleaving puts each channel of pixel a beside the same channel of pixel b as 16-bit
        // values, so one multiply-add weighs both and sums them per channel: 200 and 100 with
        // weights 3 and 1 give 700. The multiply is signed, so each weight must stay below 32768.
        // An unpaired tap carries weight 0 for b, but b is still read and must be a valid column.
        const __m128i ab = _mm_unpacklo_epi8(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(va), _mm_cvtsi32_si128(vb)), zero);
        sum = _mm_add_epi32(
            sum, _mm_madd_epi16(ab, _mm_set1_epi32(static_cast<int32_t>(pairs[p].weights))));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), sum);
    }
    return;
  }
#endif
  for (size_t i = 0; i < nx; ++i) {
    uint32_t c[4] = {0, 0, 0, 0};
    for (int32_t p = first[i]; p < first[i + 1]; ++p) {
      const uint8_t* qa = in + 4 * static_cast<ptrdiff_t>(pairs[p].a);
      const uint8_t* qb = in + 4 * static_cast<ptrdiff_t>(pairs[p].b);
      // The low half of the packed weights belongs to a and the high half to b, the same order the
      // vector path relies on.
      const uint32_t wa = pairs[p].weights & 0xFFFF, wb = pairs[p].weights >> 16;
      for (int k = 0; k < 4; ++k) c[k] += qa[k] * wa + qb[k] * wb;
    }
    std::memcpy(out + 4 * i, c, sizeof c);
  }
}

LIENZO_VECTOR_CLONES
void MulAdd(uint32_t* __restrict acc, const uint32_t* __restrict h, uint32_t w, size_t n) {
  for (size_t k = 0; k < n; ++k) acc[k] += h[k] * w;
}

// Overwrites the sums instead of adding to them, so it has to come first for a destination row;
// `start` brings in the rounding half, and further rows follow through MulAdd.
LIENZO_VECTOR_CLONES
void MulAdd2(uint32_t* __restrict acc, const uint32_t* __restrict h0, uint32_t w0,
             const uint32_t* __restrict h1, uint32_t w1, uint32_t start, size_t n) {
  for (size_t k = 0; k < n; ++k) acc[k] = start + h0[k] * w0 + h1[k] * w1;
}

// Vertical first: source rows (BGRX bytes) weighted into one row of sums.
LIENZO_VECTOR_CLONES
void ColumnInit(uint32_t* __restrict acc, const uint8_t* __restrict in, uint32_t w, size_t n) {
  // Assigning rather than adding clears out the previous destination row's sums. No rounding term
  // goes in here, because RowTaps supplies it.
  for (size_t k = 0; k < n; ++k) acc[k] = in[k] * w;
}

LIENZO_VECTOR_CLONES
void ColumnAdd(uint32_t* __restrict acc, const uint8_t* __restrict in, uint32_t w, size_t n) {
  for (size_t k = 0; k < n; ++k) acc[k] += in[k] * w;
}

LIENZO_VECTOR_CLONES
void ColumnAdd2(uint32_t* __restrict acc, const uint8_t* __restrict in0, uint32_t w0,
                const uint8_t* __restrict in1, uint32_t w1, size_t n) {
  for (size_t k = 0; k < n; ++k) acc[k] += in0[k] * w0 + in1[k] * w1;
}

// Then across: the column sums through the horizontal taps (`per` taps for
// every destination pixel), rounded and divided into BGRX bytes.
namespace {

// Each pixel reads exactly `per` taps starting at i * per, so a pixel that needs fewer must have
// fillers of weight 0 whose index still lies inside `acc`. Starting from `half` rounds to nearest:
// with a total of 4, a sum of 10 becomes 12 and yields 3.
void RowTapsPortable(const uint32_t* acc, const Tap* taps, int32_t per, size_t nx, uint32_t half,
                     const Divider& divide, uint8_t* out) {
  for (size_t i = 0; i < nx; ++i) {
    uint32_t c[4] = {half, half, half, half};
    for (int32_t t = 0; t < per; ++t) {
      const Tap& tap = taps[i * static_cast<size_t>(per) + static_cast<size_t>(t)];
      const uint32_t* q = acc + 4 * static_cast<ptrdiff_t>(tap.index);
      for (int k = 0; k < 4; ++k) c[k] += q[k] * static_cast<uint32_t>(tap.weight);
    }
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(divide(c[k]));
  }
}

#if LIENZO_X86_DISPATCH
// Four 32-bit sums (each below 2^31) divided exactly, packed into 4 bytes.
__attribute__((target("sse4.1"))) inline uint32_t DivideLanes(__m128i c, __m128i m, __m128i shift) {
  // The multiply reads only the low 32 bits of each 64-bit lane, so sums 0 and 2 are divided
  // first, and 1 and 3 after being shifted down. For the same reason the multiplier must fit in 32
  // bits.
  const __m128i even = _mm_srl_epi64(_mm_mul_epu32(c, m), shift);
  const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(c, 32), m), shift);
  const __m128i r = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
  // Both packs saturate, while the portable path truncates; the two agree because a weighted
  // average of bytes does not exceed 255.
  const __m128i words = _mm_packus_epi32(r, r);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

__attribute__((target("sse4.1"))) void RowTapsSse41(const uint32_t* acc, const Tap* taps,
                                                    int32_t per, size_t nx, uint32_t half,
                                                    const Divider& divide, uint8_t* out) {
  const __m128i m = _mm_set1_epi64x(static_cast<int64_t>(divide.multiplier));
  const __m128i shift = _mm_cvtsi32_si128(divide.shift);
  const __m128i start = _mm_set1_epi32(static_cast<int32_t>(half));
  for (size_t i = 0; i < nx; ++i) {
    __m128i c = start;
    const Tap* tap = taps + i * static_cast<size_t>(per);
    for (int32_t t = 0; t < per; ++t) {
      const __m128i q = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(acc + 4 * static_cast<ptrdiff_t>(tap[t].index)));
      // Keeps the low 32 bits of each product, just as the portable unsigned multiply does.
      c = _mm_add_epi32(c, _mm_mullo_epi32(q, _mm_set1_epi32(tap[t].weight)));
    }
    const uint32_t bytes = DivideLanes(c, m, shift);
    std::memcpy(out + 4 * i, &bytes, 4);
  }
}

__attribute__((target("sse4.1"))) void DivideSse41(const uint32_t* acc, const Divider& divide,
                                                   size_t nx, uint8_t* out) {
  const __m128i m = _mm_set1_epi64x(static_cast<int64_t>(divide.multiplier));
  const __m128i shift = _mm_cvtsi32_si128(divide.shift);
  for (size_t i = 0; i < nx; ++i) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + 4 * i));
    const uint32_t bytes = DivideLanes(c, m, shift);
    std::memcpy(out + 4 * i, &bytes, 4);
  }
}

bool HasSse41() {
  // The CPU is queried once, but g_simd is tested each time, so EnableSimd still works after the
  // first call.
  static const bool has = __builtin_cpu_supports("sse4.1");
  return has && g_simd;
}
#endif

}  // namespace

void RowTaps(const uint32_t* acc, const Tap* taps, int32_t per, size_t nx, uint32_t half,
             const Divider& divide, uint8_t* out) {
#if LIENZO_X86_DISPATCH
  if (HasSse41()) return RowTapsSse41(acc, taps, per, nx, half, divide, out);
#endif
  RowTapsPortable(acc, taps, per, nx, half, divide, out);
}

// Rounded channel values of `nx` pixels from their sums (which already include total / 2).
void DivideChannels(const uint32_t* acc, const Divider& divide, size_t nx, uint8_t* out) {
#if LIENZO_X86_DISPATCH
  if (HasSse41()) return DivideSse41(acc, divide, nx, out);
#endif
  // Every channel is divided alike, the fourth byte included, which gives nx * 4 output bytes.
  for (size_t k = 0; k < nx * 4; ++k) out[k] = static_cast<uint8_t>(divide(acc[k]));
}

}  // namespace lienzo::gdi::detail::kernels
