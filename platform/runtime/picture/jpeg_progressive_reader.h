#pragma once
// The scans of a progressive, Huffman-coded JPEG read into a BlockStore at
// the decode scale, in place of the codec's own progressive decode, which
// keeps every coefficient of the picture (128 bytes a block: 78 MiB for a
// 24-megapixel photograph, whatever size it is shown at). Only the
// coefficients each component's reduced inverse transform reads are kept
// (BlockStore), and the AC scans of a component whose transform reads the DC
// alone (at 1/8 every component the codec does not enlarge by its transform:
// all but subsampled chroma) are passed over unread, their end found by
// looking for the next marker that is no restart. The codec then makes the
// rows from the store as from a sequential frame of the same components
// (ProgressiveFrame::header), so its inverse transform, upsampling and colour
// conversion give its own pixels.
//
// The scans are found and checked first, then read; on a large file several
// at a time on the decode pool, each decoding a row of blocks once the scans
// before it that write the same coefficients have finished that row (a
// refinement needs what the scans before it left there).
//
// The coefficients are those of the codec's progressive decoder, bit for bit
// (DC first and refinement, AC first with its end-of-band runs, AC
// refinement with its correction bits, restart intervals, interleaved and
// single-component DC scans). Whatever would make the codec warn, fail or
// part from a plain decode of the complete coefficients is not decided here:
// the reader gives up, and the caller leaves the file to the codec, which
// decides as ever. That covers data that is cut or damaged where it is read
// (a bad code, a marker inside the data, a restart out of order, the end of
// the file before its end marker), an odd progression, a quantisation table
// redefined between scans, more scans than the loader allows, a picture
// whose coefficients the codec would not have the memory for, and a file
// whose progression leaves the low coefficients incomplete (where the codec
// smooths its blocks).
//
// A skipped AC scan is not read, so damage inside it goes unseen (a bad code,
// a restart out of order, the file cut there with an end marker after it):
// the picture shown is the one the undamaged file shows at that scale, since
// nothing that scan holds reaches it, where the codec, which decodes it,
// refuses the file. Decoding it only to find out would cost most of what
// skipping it saves; the full-size picture still refuses it.
//
// Like the sequential scan decoder it is compiled in only for the codec
// releases it was tested with, and before its first use it decodes a small
// embedded file at each scale both ways (ProgressiveAgreesWithCodec).
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <vector>

#include "platform/runtime/picture/jpeg_block_store.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

struct ProgressiveFrame {
  BlockStore store;
  // A sequential frame of the file's components for the codec to read
  // instead of the file: its markers up to the first scan (the application
  // markers and comments as they stand, its quantisation tables, the frame
  // header as extended sequential), one scan of every component and the end
  // marker, with no entropy data: a BlockSource installed in its place
  // serves the MCUs from `store`.
  std::vector<uint8_t> header;
};

// Reads the file `file` whose header `cinfo` has read (up to and with its
// first scan header, the codec's source standing at that scan's data) into
// `frame` at a decode scale of `scaleNum` eighths (1, 2 or 4). False, with
// the codec's decompression untouched, when the file is to be left to the
// codec (see above); `frame` is then to be dropped.
bool ReadProgressive(j_decompress_ptr cinfo, ByteSpan file, int32_t scaleNum,
                     ProgressiveFrame& frame);

// Whether the reader gives the codec's own pixels on a small embedded
// progressive file (4:2:0, restart intervals, successive approximation of DC
// and AC) at 1/8, 1/4 and 1/2, decoded both ways the first time it is
// asked; later calls return that answer. When they differ, says so once on
// stderr, and ReadProgressive leaves every file to the codec. Thread-safe.
bool ProgressiveAgreesWithCodec();

// Points the decompression `cinfo`, whose header ReadProgressive read into
// `frame`, at the frame's sequential header instead and reads it: the caller
// then sets the decompression up again (the scale among the rest) and
// installs a BlockSource of the store after jpeg_start_decompress. Errors
// are the codec's (its error exit).
bool UseSequentialFrame(j_decompress_ptr cinfo, const ProgressiveFrame& frame);

namespace detail {
// ReadProgressive without the self-check: what the self-check reads with.
bool ReadProgressiveScans(j_decompress_ptr cinfo, ByteSpan file, int32_t scaleNum,
                          ProgressiveFrame& frame);
// Progressive files whose scans our reader read (read by tests).
int64_t ProgressiveFramesRead();
// Makes the self-check fail (tests only) and forgets its answer; returns
// what it was.
bool BreakProgressiveSelfCheck(bool broken);
}  // namespace detail

}  // namespace lienzo::rt::picture
