#pragma once
// The arithmetic kernels of the area-average (HALFTONE) copy: weighted sums
// of whole rows and of tap lists, and the exact rounded division. SIMD
// versions are picked at run time (SSE2 always on x86-64, SSE4.1 or AVX2
// when the CPU has them); portable loops elsewhere.
#include <cstddef>
#include <cstdint>

namespace lienzo::gdi::detail::kernels {

// Exact floor(n / d) for 0 <= n < 2^31 by multiplication (round-up method).
struct Divider {
  explicit Divider(uint32_t d) {
    int l = 0;
    while ((uint64_t{1} << l) < d) ++l;
    shift = 31 + l;
    multiplier = ((uint64_t{1} << shift) + d - 1) / d;
  }
  uint32_t operator()(uint32_t n) const {
    return static_cast<uint32_t>((uint64_t{n} * multiplier) >> shift);
  }
  uint64_t multiplier;
  int shift;
};

// A pair of horizontal taps: pixel offsets in the source row and the two
// weights packed as 16-bit halves (a single tap pairs with weight 0).
struct TapPair {
  int32_t a;
  int32_t b;
  uint32_t weights;
};

// One horizontal tap of a column-sum row.
struct Tap {
  int32_t index;  // pixel offset into the column sums
  int32_t weight;
};

// One source row (BGRX bytes) through the horizontal tap pairs: four channel
// sums per destination pixel.
void HorizontalPass(const uint8_t* in, const TapPair* pairs, const int32_t* first, size_t nx,
                    uint32_t* out);
// acc[k] += h[k] * w
void MulAdd(uint32_t* acc, const uint32_t* h, uint32_t w, size_t n);
// acc[k] = start + h0[k] * w0 + h1[k] * w1
void MulAdd2(uint32_t* acc, const uint32_t* h0, uint32_t w0, const uint32_t* h1, uint32_t w1,
             uint32_t start, size_t n);
// Source rows (bytes) weighted into a row of column sums.
void ColumnInit(uint32_t* acc, const uint8_t* in, uint32_t w, size_t n);
void ColumnAdd(uint32_t* acc, const uint8_t* in, uint32_t w, size_t n);
void ColumnAdd2(uint32_t* acc, const uint8_t* in0, uint32_t w0, const uint8_t* in1, uint32_t w1,
                size_t n);
// The column sums through `per` taps for each of `nx` pixels, plus `half`,
// divided and packed into BGRX bytes.
void RowTaps(const uint32_t* acc, const Tap* taps, int32_t per, size_t nx, uint32_t half,
             const Divider& divide, uint8_t* out);
// Tests switch the SIMD versions off to check the portable loops against them.
void EnableSimd(bool on);
// Sums of nx pixels (total / 2 included) divided into BGRX bytes.
void DivideChannels(const uint32_t* acc, const Divider& divide, size_t nx, uint8_t* out);

}  // namespace lienzo::gdi::detail::kernels
