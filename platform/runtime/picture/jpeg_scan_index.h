#pragma once
// Where each MCU row of a sequential JPEG scan begins in its entropy data,
// found on several cores at once.
//
// The scan is cut into segments by bytes, one for each worker. Huffman codes
// resynchronise by themselves: a decoder started at an arbitrary bit soon
// falls into step with the true code boundaries. So each worker decodes its
// segment from a guess (the first bit of its first byte is the first code of
// an MCU, with DC predictions of 0; with restart intervals, just after the
// first restart marker in it, where the guess is exact) and records where
// each of its MCUs begins. Then, segment after segment, the decoder that ran
// correctly up to a segment's start runs on until it reaches an MCU start that
// the segment's worker recorded at the same bit: from there on the two are the
// same decode, and the segment's records are taken, their DC predictions
// shifted by the difference at that point (a running sum). A segment where
// that never happens within its length is decoded again by the running
// decoder. The result is exactly the sequential decode's.
//
// Only clean data is indexed: anything the sequential decoder would warn
// about (a bad code, data that runs out, a marker or fill bytes inside the
// data, a restart marker out of place or misnumbered, bytes before one) makes
// the index fail, and the caller decodes sequentially, which reports it as
// ever.
#include <cstdint>
#include <vector>

#include "platform/runtime/picture/jpeg_scan_decoder.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

struct ScanIndex {
  struct Row {
    // The file's bit where the row's first MCU begins: 8 x byte offset +
    // bits of that byte already read (after a restart marker that begins
    // the row, if one does).
    uint64_t bit = 0;
    int32_t dc[MAX_COMPS_IN_SCAN] = {};
  };
  std::vector<Row> rows;  // one per MCU row
  // For each segment after the first: how many bits past its start the
  // decoders fell into step (-1: they did not, and it was decoded again).
  std::vector<int64_t> syncBits;
};

// Indexes the scan that `decoder` took for `cinfo`, whose entropy data
// begins at file[dataStart] (the whole file in memory), with `workers`
// segments decoded through RunTogether. False when the data is not clean.
bool IndexScan(const JpegScanDecoder& decoder, j_decompress_ptr cinfo, ByteSpan file,
               size_t dataStart, int32_t workers, ScanIndex& index);

}  // namespace lienzo::rt::picture
