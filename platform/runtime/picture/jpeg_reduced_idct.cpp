#include "platform/runtime/picture/jpeg_reduced_idct.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/runtime/picture/jpeg_scan_decoder.h"
#include "platform/runtime/picture/jpeg_self_check.h"

// The codec's C transforms (jidctred.c), which its library exports: what the
// first-use check holds ours against. (Where the codec has SIMD transforms in
// their place, those are its own arithmetic, not always these pixels.)
extern "C" {
void jpeg_idct_2x2(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
                   JSAMPARRAY output_buf, JDIMENSION output_col);
void jpeg_idct_4x4(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
                   JSAMPARRAY output_buf, JDIMENSION output_col);
}

namespace lienzo::rt::picture {
namespace detail {
#if defined(__EMSCRIPTEN__)
std::atomic<bool> g_reducedIdctOn{true};
#else
std::atomic<bool> g_reducedIdctOn{false};
#endif
std::atomic<int64_t> g_reducedIdctComponents{0};
}  // namespace detail

namespace {

// What the codec keeps of its inverse-transform module: a method and one
// transform per component (its internal module interface, unchanged since
// its first releases).
struct CodecInverseDct {
  void (*start_pass)(j_decompress_ptr cinfo);
  ReducedIdctMethod inverse_DCT[MAX_COMPONENTS];
};

// The codec's arithmetic: its JLONG is a long, and its products and sums
// wrap (done here unsigned, so that they are defined and the same).
using Long = long;
using ULong = unsigned long;

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
constexpr int kRangeMask = MAXJSAMPLE * 4 + 3;

inline Long Mul(Long v, Long c) {
  return static_cast<Long>(static_cast<ULong>(v) * static_cast<ULong>(c));
}
inline Long Add(Long a, Long b) {
  return static_cast<Long>(static_cast<ULong>(a) + static_cast<ULong>(b));
}
inline Long Sub(Long a, Long b) {
  return static_cast<Long>(static_cast<ULong>(a) - static_cast<ULong>(b));
}
inline Long LeftShift(Long a, int n) {
  return static_cast<Long>(static_cast<ULong>(a) << n);
}
inline Long Descale(Long x, int n) {
  return Add(x, Long{1} << (n - 1)) >> n;
}

// The column pass runs on several columns at once, in lanes as wide as the
// codec's JLONG (four in the page, two natively), so that each lane's
// products and sums wrap exactly as the codec's do.
constexpr int kLanes = static_cast<int>(16 / sizeof(Long));
typedef Long LongV __attribute__((vector_size(16)));
typedef ULong ULongV __attribute__((vector_size(16)));
typedef JCOEF CoefV __attribute__((vector_size(2 * kLanes)));
// The bits above an int's, shifted out and back to keep the codec's (int)
// conversions of its JLONG results.
constexpr int kAboveInt = static_cast<int>(8 * (sizeof(Long) - sizeof(int)));

// The same bits as another type (the page's library has no std::bit_cast).
template <typename To, typename From>
inline To Bits(const From& v) {
  static_assert(sizeof(To) == sizeof(From));
  To t;
  std::memcpy(&t, &v, sizeof t);
  return t;
}

inline ULongV Splat(Long v) {
  return ULongV{} + static_cast<ULong>(v);
}
inline LongV ToInt(ULongV v) {
  return Bits<LongV>(v << kAboveInt) >> kAboveInt;
}
inline LongV DescaleV(ULongV x, int n) {
  return ToInt(Bits<ULongV>(Bits<LongV>(x + Splat(Long{1} << (n - 1))) >> n));
}

// Row `r` of the block at columns [c0, c0 + kLanes): the coefficients as they
// are, and dequantised.
inline CoefV RawRow(const JCOEF* block, int r, int c0) {
  CoefV v;
  std::memcpy(&v, block + r * DCTSIZE + c0, sizeof v);
  return v;
}
template <typename Mult>
inline ULongV DequantizedRow(const JCOEF* block, const Mult* quant, int r, int c0) {
  LongV qv;
  if constexpr (sizeof(Mult) == sizeof(Long)) {
    std::memcpy(&qv, quant + r * DCTSIZE + c0, sizeof qv);
  } else {
    Long q[kLanes];
    for (int i = 0; i < kLanes; ++i) q[i] = static_cast<int>(quant[r * DCTSIZE + c0 + i]);
    std::memcpy(&qv, q, sizeof qv);
  }
  // Within an int, as the codec's product of a coefficient and a multiplier.
  return Bits<ULongV>(__builtin_convertvector(RawRow(block, r, c0), LongV) * qv);
}

// The lanes (each within an int) as ints.
inline void StoreInts(int* to, LongV v) {
  if constexpr (sizeof(Long) == sizeof(int)) {
    std::memcpy(to, &v, sizeof v);
  } else {
    for (int i = 0; i < kLanes; ++i) to[i] = static_cast<int>(v[i]);
  }
}

// Where a lane's mask is set, `a`, else `b`.
inline LongV Select(LongV mask, LongV a, LongV b) {
  return (mask & a) | (~mask & b);
}
inline LongV ZeroMask(CoefV v) {
  return __builtin_convertvector(v == CoefV{}, LongV);
}

// The codec's multiplier table holds its element type (short where it was
// built with SIMD, else int); the product of a coefficient and a multiplier
// fits an int either way.
template <typename Mult>
inline int Dequantize(JCOEF c, Mult q) {
  return static_cast<int>(static_cast<Mult>(c)) * static_cast<int>(q);
}

// Whether every AC coefficient of the block is zero (rows of eight at once).
inline bool OnlyDc(const JCOEF* block) {
  typedef JCOEF RowV __attribute__((vector_size(16)));
  RowV any;
  std::memcpy(&any, block, sizeof any);
  any[0] = 0;
  for (int r = 1; r < DCTSIZE; ++r) {
    RowV row;
    std::memcpy(&row, block + r * DCTSIZE, sizeof row);
    any |= row;
  }
  uint64_t halves[2];
  std::memcpy(halves, &any, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// A block whose only nonzero coefficient is DC: the codec's two passes then
// give every pixel this one value.
template <typename Mult>
inline JSAMPLE DcOnly(const JSAMPLE* rangeLimit, JCOEF dc, Mult q) {
  const int ws = static_cast<int>(LeftShift(Dequantize(dc, q), kPass1Bits));
  return rangeLimit[static_cast<int>(Descale(ws, kPass1Bits + 3)) & kRangeMask];
}

template <typename Mult>
void Idct2x2(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
             JSAMPARRAY output_buf, JDIMENSION output_col) {
  const JSAMPLE* const rangeLimit = cinfo->sample_range_limit + CENTERJSAMPLE;
  const Mult* const quant = static_cast<const Mult*>(compptr->dct_table);
  if (OnlyDc(coef_block)) {
    const JSAMPLE v = DcOnly(rangeLimit, coef_block[0], quant[0]);
    output_buf[0][output_col] = v;
    output_buf[0][output_col + 1] = v;
    output_buf[1][output_col] = v;
    output_buf[1][output_col + 1] = v;
    return;
  }

  // Columns 2, 4 and 6 are made too, and not used.
  int ws[DCTSIZE * 2];
  for (int c0 = 0; c0 < DCTSIZE; c0 += kLanes) {
    const LongV dcPath = ZeroMask(RawRow(coef_block, 1, c0) | RawRow(coef_block, 3, c0) |
                                  RawRow(coef_block, 5, c0) | RawRow(coef_block, 7, c0));
    const ULongV z0 = DequantizedRow(coef_block, quant, 0, c0);
    const ULongV tmp10 = z0 << (kConstBits + 2);
    const ULongV tmp0 = DequantizedRow(coef_block, quant, 7, c0) * Splat(-5906) +
                        DequantizedRow(coef_block, quant, 5, c0) * Splat(6967) +
                        DequantizedRow(coef_block, quant, 3, c0) * Splat(-10426) +
                        DequantizedRow(coef_block, quant, 1, c0) * Splat(29692);
    const LongV dc = ToInt(z0 << kPass1Bits);
    const LongV w0 = Select(dcPath, dc, DescaleV(tmp10 + tmp0, kConstBits - kPass1Bits + 2));
    const LongV w1 = Select(dcPath, dc, DescaleV(tmp10 - tmp0, kConstBits - kPass1Bits + 2));
    StoreInts(ws + c0, w0);
    StoreInts(ws + DCTSIZE + c0, w1);
  }

  for (int r = 0; r < 2; ++r) {
    const int* w = ws + r * DCTSIZE;
    JSAMPROW out = output_buf[r] + output_col;
    // Both of the codec's ways, and the one it takes chosen without a branch.
    const bool dcRow = (w[1] | w[3] | w[5] | w[7]) == 0;
    const int dc = static_cast<int>(Descale(w[0], kPass1Bits + 3));
    const Long tmp10 = LeftShift(w[0], kConstBits + 2);
    const Long tmp0 =
        Add(Add(Mul(w[7], -5906), Mul(w[5], 6967)), Add(Mul(w[3], -10426), Mul(w[1], 29692)));
    constexpr int kShift = kConstBits + kPass1Bits + 3 + 2;
    const int v0 = static_cast<int>(Descale(Add(tmp10, tmp0), kShift));
    const int v1 = static_cast<int>(Descale(Sub(tmp10, tmp0), kShift));
    out[0] = rangeLimit[(dcRow ? dc : v0) & kRangeMask];
    out[1] = rangeLimit[(dcRow ? dc : v1) & kRangeMask];
  }
}

// The odd part of the 4-point transform, from inputs 7, 5, 3 and 1.
struct Odd4 {
  Long tmp0;
  Long tmp2;
};
inline Odd4 OddPart4(Long z1, Long z2, Long z3, Long z4) {
  Odd4 o;
  o.tmp0 = Add(Add(Mul(z1, -1730), Mul(z2, 11893)), Add(Mul(z3, -17799), Mul(z4, 8697)));
  o.tmp2 = Add(Add(Mul(z1, -4176), Mul(z2, -4926)), Add(Mul(z3, 7373), Mul(z4, 20995)));
  return o;
}

template <typename Mult>
void Idct4x4(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
             JSAMPARRAY output_buf, JDIMENSION output_col) {
  const JSAMPLE* const rangeLimit = cinfo->sample_range_limit + CENTERJSAMPLE;
  const Mult* const quant = static_cast<const Mult*>(compptr->dct_table);
  if (OnlyDc(coef_block)) {
    const JSAMPLE v = DcOnly(rangeLimit, coef_block[0], quant[0]);
    for (int r = 0; r < 4; ++r) std::memset(output_buf[r] + output_col, v, 4);
    return;
  }

  // Column 4 is made too, and not used.
  int ws[DCTSIZE * 4];
  for (int c0 = 0; c0 < DCTSIZE; c0 += kLanes) {
    const LongV dcPath =
        ZeroMask(RawRow(coef_block, 1, c0) | RawRow(coef_block, 2, c0) | RawRow(coef_block, 3, c0) |
                 RawRow(coef_block, 5, c0) | RawRow(coef_block, 6, c0) | RawRow(coef_block, 7, c0));
    const ULongV z0 = DequantizedRow(coef_block, quant, 0, c0);
    const ULongV tmp0 = z0 << (kConstBits + 1);
    const ULongV tmp2 = DequantizedRow(coef_block, quant, 2, c0) * Splat(15137) +
                        DequantizedRow(coef_block, quant, 6, c0) * Splat(-6270);
    const ULongV tmp10 = tmp0 + tmp2;
    const ULongV tmp12 = tmp0 - tmp2;
    const ULongV z1 = DequantizedRow(coef_block, quant, 7, c0);
    const ULongV z2 = DequantizedRow(coef_block, quant, 5, c0);
    const ULongV z3 = DequantizedRow(coef_block, quant, 3, c0);
    const ULongV z4 = DequantizedRow(coef_block, quant, 1, c0);
    const ULongV odd0 =
        z1 * Splat(-1730) + z2 * Splat(11893) + z3 * Splat(-17799) + z4 * Splat(8697);
    const ULongV odd2 =
        z1 * Splat(-4176) + z2 * Splat(-4926) + z3 * Splat(7373) + z4 * Splat(20995);
    constexpr int kShift = kConstBits - kPass1Bits + 1;
    const LongV dc = ToInt(z0 << kPass1Bits);
    const LongV w[4] = {Select(dcPath, dc, DescaleV(tmp10 + odd2, kShift)),
                        Select(dcPath, dc, DescaleV(tmp12 + odd0, kShift)),
                        Select(dcPath, dc, DescaleV(tmp12 - odd0, kShift)),
                        Select(dcPath, dc, DescaleV(tmp10 - odd2, kShift))};
    for (int r = 0; r < 4; ++r) StoreInts(ws + DCTSIZE * r + c0, w[r]);
  }

  for (int r = 0; r < 4; ++r) {
    const int* w = ws + r * DCTSIZE;
    JSAMPROW out = output_buf[r] + output_col;
    if (w[1] == 0 && w[2] == 0 && w[3] == 0 && w[5] == 0 && w[6] == 0 && w[7] == 0) {
      const JSAMPLE v = rangeLimit[static_cast<int>(Descale(w[0], kPass1Bits + 3)) & kRangeMask];
      std::memset(out, v, 4);
      continue;
    }
    const Long tmp0 = LeftShift(w[0], kConstBits + 1);
    const Long tmp2 = Add(Mul(w[2], 15137), Mul(w[6], -6270));
    const Long tmp10 = Add(tmp0, tmp2);
    const Long tmp12 = Sub(tmp0, tmp2);
    const Odd4 o = OddPart4(w[7], w[5], w[3], w[1]);
    constexpr int kShift = kConstBits + kPass1Bits + 3 + 1;
    out[0] = rangeLimit[static_cast<int>(Descale(Add(tmp10, o.tmp2), kShift)) & kRangeMask];
    out[3] = rangeLimit[static_cast<int>(Descale(Sub(tmp10, o.tmp2), kShift)) & kRangeMask];
    out[1] = rangeLimit[static_cast<int>(Descale(Add(tmp12, o.tmp0), kShift)) & kRangeMask];
    out[2] = rangeLimit[static_cast<int>(Descale(Sub(tmp12, o.tmp0), kShift)) & kRangeMask];
  }
}

// Whether the component's table holds its quantisation table as elements of
// Mult (the codec's islow table: each value converted to the element type).
template <typename Mult>
bool TableIs(const jpeg_component_info* compptr) {
  const JQUANT_TBL* const qt = compptr->quant_table;
  if (qt == nullptr || compptr->dct_table == nullptr) return false;
  Mult expected[DCTSIZE2];
  for (int i = 0; i < DCTSIZE2; ++i) expected[i] = static_cast<Mult>(qt->quantval[i]);
  return std::memcmp(expected, compptr->dct_table, sizeof expected) == 0;
}

// The first-use check: blocks of every kind the transform tells apart (DC
// only, a few low coefficients, every one; columns and rows with only DC)
// through ours and the codec's C transform on the component's live table.
bool AgreesOn(j_decompress_ptr cinfo, jpeg_component_info* compptr, ReducedIdctMethod ours,
              int size, bool broken) {
  const ReducedIdctMethod codec = size == 2 ? &jpeg_idct_2x2 : &jpeg_idct_4x4;
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0x7FFF);
  };
  alignas(16) JCOEF block[DCTSIZE2];
  JSAMPLE a[4][8];
  JSAMPLE b[4][8];
  JSAMPROW rowsA[4] = {a[0], a[1], a[2], a[3]};
  JSAMPROW rowsB[4] = {b[0], b[1], b[2], b[3]};
  for (int k = 0; k < 96; ++k) {
    // How many of the zigzag-first coefficients are set: 1 (DC only) to 64.
    const int count = k < 8 ? 1 : 1 + (k * 7) % DCTSIZE2;
    std::memset(block, 0, sizeof block);
    for (int i = 0; i < count; ++i) {
      if (k % 3 == 0 && i > 0 && i % 2 == 0) continue;
      block[kNaturalOf[i]] = static_cast<JCOEF>(next() % 121 - 60);
    }
    if (k % 5 == 0) block[0] = static_cast<JCOEF>(next() % 255 - 127);
    std::memset(a, 0, sizeof a);
    std::memset(b, 0, sizeof b);
    ours(cinfo, compptr, block, rowsA, 2);
    codec(cinfo, compptr, block, rowsB, 2);
    if (broken) a[0][2] ^= 1;
    for (int r = 0; r < size; ++r) {
      if (std::memcmp(a[r], b[r], sizeof a[r]) != 0) return false;
    }
  }
  return true;
}

// The check's answer for 2x2 and for 4x4.
SelfCheckAnswer g_answers[2];

}  // namespace

namespace detail {
bool BreakReducedIdctCheck(bool broken) {
  g_answers[1].Break(broken);
  return g_answers[0].Break(broken);
}
}  // namespace detail

ReducedIdctMethod ReducedIdctFor(const jpeg_component_info* compptr, int size) {
#if !defined(LIBJPEG_TURBO_VERSION_NUMBER)
  (void)compptr;
  (void)size;
  return nullptr;
#else
  if (!IsTestedCodecRelease(LIBJPEG_TURBO_VERSION_NUMBER) || compptr == nullptr) return nullptr;
  if ((size != 2 && size != 4) || compptr->quant_table == nullptr) return nullptr;
  // With no zero multiplier the two layouts cannot be taken for each other.
  for (const UINT16 q : compptr->quant_table->quantval) {
    if (q == 0) return nullptr;
  }
  // (The codec's table is a union with a float table of as many elements,
  // so it holds 64 ints either way.)
  const bool isShort = TableIs<short>(compptr);
  if (!isShort && !TableIs<int>(compptr)) return nullptr;
  if (size == 2) return isShort ? &Idct2x2<short> : &Idct2x2<int>;
  return isShort ? &Idct4x4<short> : &Idct4x4<int>;
#endif
}

int InstallReducedIdct(j_decompress_ptr cinfo) {
#if !defined(LIBJPEG_TURBO_VERSION_NUMBER)
  (void)cinfo;
  return 0;
#else
  if (!detail::g_reducedIdctOn.load(std::memory_order_relaxed) || cinfo->idct == nullptr ||
      cinfo->dct_method != JDCT_ISLOW || cinfo->data_precision != 8)
    return 0;
  auto* const idct = reinterpret_cast<CodecInverseDct*>(cinfo->idct);
  int taken = 0;
  for (int ci = 0; ci < cinfo->num_components && ci < MAX_COMPONENTS; ++ci) {
    jpeg_component_info* const c = &cinfo->comp_info[ci];
    const int size = c->DCT_scaled_size;
    if (!c->component_needed || (size != 2 && size != 4)) continue;
    const ReducedIdctMethod ours = ReducedIdctFor(c, size);
    const ReducedIdctMethod codec = idct->inverse_DCT[ci];
    if (ours == nullptr || codec == nullptr) continue;
    if (codec == ours) {
      ++taken;
      continue;
    }
    const bool agrees = g_answers[size == 2 ? 0 : 1].Agrees(
        [&](bool broken) { return AgreesOn(cinfo, c, ours, size, broken); },
        [size] {
          std::fprintf(stderr,
                       "lienzo: the reduced %dx%d inverse transform differs from the codec's "
                       "(release %ld); the codec's is used\n",
                       size, size, static_cast<long>(LIBJPEG_TURBO_VERSION_NUMBER));
        });
    if (!agrees) continue;
    idct->inverse_DCT[ci] = ours;
    ++taken;
  }
  detail::g_reducedIdctComponents += taken;
  return taken;
#endif
}

}  // namespace lienzo::rt::picture
