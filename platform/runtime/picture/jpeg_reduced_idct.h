#pragma once
// The inverse transforms of a JPEG shown at 1/4 and 1/2 (2x2 and 4x4 pixels
// from each block), in place of the codec's. In the page the codec runs its
// plain C ones, and a large photograph shown small spends a fifth of its time
// there. Here a block with nothing but DC is filled with one value, and every
// other goes through the codec's own arithmetic (the same integer widths,
// wrapping, rounding and range limit), its column pass on several columns at
// once in vector lanes as wide as the codec's JLONG, and its choices between
// a zero column's or row's short way and the full one made per lane without
// a branch: a fifth less time than the codec's in the page, and the codec's
// pixels, bit for bit, on any coefficients.
//
// It relies on the codec's internal layout of its inverse-transform module
// and of the multiplier table it builds for each component, so it is
// compiled in only against the codec releases the scan decoder was tested
// with (kTestedCodecReleases), checks that a component's table is laid out as
// expected before taking it, and before its first use compares its output
// with the codec's own transform on a set of blocks: if they differ, the
// codec's transforms stay for the rest of the process.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <atomic>
#include <cstdint>

namespace lienzo::rt::picture {

// The codec's signature of a block transform.
using ReducedIdctMethod = void (*)(j_decompress_ptr cinfo, jpeg_component_info* compptr,
                                   JCOEFPTR coef_block, JSAMPARRAY output_buf,
                                   JDIMENSION output_col);

// Ours for a component of a started decompression whose blocks the codec
// transforms to `size` x `size` pixels (2 or 4), matching the element type
// of the multiplier table the codec built for it; nullptr for another size,
// an unknown table layout or an untested codec release.
ReducedIdctMethod ReducedIdctFor(const jpeg_component_info* compptr, int size);

// Called after jpeg_start_decompress: puts ours in place of the codec's
// transform for each component transformed to 2x2 or 4x4 with the islow
// method, where this build uses it (the page, where the codec has no SIMD
// transforms; natively the codec's are as fast) and the first-use check
// agreed. Returns how many components it took. Thread-safe.
int InstallReducedIdct(j_decompress_ptr cinfo);

namespace detail {
// Whether InstallReducedIdct takes components (the test hook sets it).
extern std::atomic<bool> g_reducedIdctOn;
// How many components InstallReducedIdct took in this process.
extern std::atomic<int64_t> g_reducedIdctComponents;
// Makes the first-use check fail (one of our pixels changed before the
// comparison) or not, forgets its answers, and returns what it was.
bool BreakReducedIdctCheck(bool broken);
}  // namespace detail

}  // namespace lienzo::rt::picture
