#pragma once
// The rows of a sequential JPEG whose scan is indexed (jpeg_scan_index.h),
// decoded in bands of whole iMCU rows at the same time: each worker has a
// decompression of its own, skips to its band (the scan decoder only counts
// the MCUs skipped and starts the band where the index says) and runs the
// codec's inverse transform, upsampling and colour conversion on it, then the
// file's colour profile on each row. The rows are those of one sequential
// decompression, pixel for pixel.
#include <cstdint>

#include "platform/runtime/picture/jpeg_codec.h"
#include "platform/runtime/picture/jpeg_scan_index.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

// What each band's decompression repeats of the one that read the header.
struct BandPlan {
  ByteSpan file;  // the whole file
  const ScanIndex* index = nullptr;
  // The coefficients, kept as the index was made: the bands are made from
  // them instead of from the entropy data (null: from the data, through
  // the index).
  const McuBlocks* stored = nullptr;
  J_COLOR_SPACE colorSpace = JCS_EXT_BGRA;
  unsigned int scaleNum = 8;
  int32_t width = 0;        // of the decoded rows
  int32_t height = 0;       // rows
  int32_t rowsPerBand = 0;  // a whole number of iMCU rows
  bool cmyk = false;        // CMYK rows, turned into BGRA (Adobe's inverted ink:
  bool inverted = false;    // `inverted`)
  bool mirror = false;      // each row reversed
  // The file's colour profile, applied to each row after the codec's colour
  // conversion and before the rows are averaged, as on one core; null: none.
  const ColourTransform* colour = nullptr;
};

// Decodes every row of `plan` with `threads` workers (the caller's thread
// among them): into the rows of `target` (the plan's size); with `stream`,
// pushed there in order from the calling thread; or, with `banded`, handed
// there by each worker as it decodes them (a band in a buffer of its own).
// False when a band's decompression failed (`code` is then the codec's
// message code; JERR_OUT_OF_MEMORY where `banded` ran out of memory).
bool DecodeBands(const BandPlan& plan, int32_t threads, const Raster* target, RowSink* stream,
                 BandedRows* banded, int* code);

// Output rows in an iMCU row of the decompression `cinfo` set up.
int32_t RowsPerImcuRow(j_decompress_ptr cinfo);

}  // namespace lienzo::rt::picture
