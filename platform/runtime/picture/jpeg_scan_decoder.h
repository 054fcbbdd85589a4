#pragma once
// The Huffman-coded data of a sequential JPEG, decoded in place of the
// codec's own entropy decoder. Showing a photograph spends three quarters of
// its time there: this one reads the bits 64 at a time, takes most
// coefficients (code and extra bits together) with one table look-up, and
// leaves everything else (markers, restarts, the inverse transform, colour)
// to the codec. The coefficients it hands on are the codec's own, bit for
// bit, on every file the codec reads without a warning, and on damaged files
// the warnings and coefficients are those of the codec's careful path (the
// one it takes with restart intervals or near the end of its buffer). Its
// fast path, taken elsewhere, parts from that in two ways, and ours does not
// follow it there:
// - a bit pattern that is no code of the table: the fast path takes it as a
//   zero and says nothing; ours warns (JWRN_HUFF_BAD_CODE), as the careful
//   path does, so the loader refuses the file;
// - FF FF ... 00 inside the entropy data (fill bytes before a stuffed zero):
//   the fast path abandons the MCU and redoes it on the careful path, leaving
//   coefficients of the abandoned attempt in its blocks; ours reads the run
//   as one FF byte, as the careful path means to, so those blocks differ.
//
// It relies on two of the codec's internal module layouts (below), so it is
// compiled in only against the codec releases it was tested with, and before
// its first use it decodes a small embedded file both ways and compares the
// coefficients: if they differ, the codec's own decoder stays for the rest of
// the process (see AgreesWithCodec).
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <atomic>
#include <cstdint>

#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

struct ScanIndex;

// The codec releases (LIBJPEG_TURBO_VERSION_NUMBER) this decoder was tested
// against, with jpeg_scan_test and the self-check: Debian 12's 2.1.5, which the
// web build compiles from the same sources. Built against any other, the
// codec's own decoder is used; after a codec update, run the scan tests and
// add the release here.
inline constexpr long kTestedCodecReleases[] = {2001005};

constexpr bool IsTestedCodecRelease(long release) {
  for (const long r : kTestedCodecReleases) {
    if (r == release) return true;
  }
  return false;
}

// Zigzag position to natural position, with 16 more entries: a damaged
// block's zero run can carry the position past the end, and lands on the
// last coefficient, as in the codec.
inline constexpr int kNaturalOf[DCTSIZE2 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// What the codec keeps of an entropy decoder: two methods and a flag (the
// layout of its internal module interface, unchanged since its first
// releases).
struct CodecEntropyDecoder {
  void (*start_pass)(j_decompress_ptr cinfo);
  boolean (*decode_mcu)(j_decompress_ptr cinfo, JBLOCKROW* blocks);
  boolean insufficient_data;
};

class JpegScanDecoder {
 public:
  JpegScanDecoder() = default;
  JpegScanDecoder(const JpegScanDecoder&) = delete;
  JpegScanDecoder& operator=(const JpegScanDecoder&) = delete;

  // Called after jpeg_start_decompress: takes over the scan when the file is
  // one sequential, Huffman-coded scan of every component with 8-bit
  // samples, read from a source that never suspends; returns whether it did.
  // Otherwise the codec's own decoder stays. Must outlive the decompression.
  bool Install(j_decompress_ptr cinfo);

  // Whether this decoder gives the codec's coefficients on a small embedded
  // baseline file (4:2:0, restart intervals, long codes), decoded both ways
  // the first time it is asked; later calls return that answer. When they
  // differ, says so once on stderr, and Install leaves every scan to the
  // codec. Thread-safe.
  static bool AgreesWithCodec();

  // Install without the self-check: what the self-check itself decodes with.
  bool Take(j_decompress_ptr cinfo);

  // From here on the scan's MCUs are found through `index`
  // (jpeg_scan_index.h), in the file whose whole bytes the source reads from
  // memory at `file`: an MCU the codec skips (no blocks) is only counted, and
  // the first one decoded after any skipped, always the first of its row,
  // starts where the index says that row starts. So a decompression can
  // decode any band of rows alone. Call after Install or Take, before the
  // first MCU; `index` must outlive the decompression.
  void UseIndex(const ScanIndex* index, ByteSpan file) {
    index_ = index;
    file_ = file;
    mcu_ = 0;
    positioned_ = 0;
  }

  // The next kLookBits bits of the stream index these.
  static constexpr int kLookBits = 11;

  struct Table {
    // A code of at most kLookBits bits whose extra bits fit too: the bits
    // taken (low 5 bits), the zero run before the coefficient (bits 8-11)
    // and its value (high 16 bits); bit 7 marks the end of the block. 0 when
    // the code or its extra bits are longer.
    uint32_t fast[1 << kLookBits];
    // A code of at most kLookBits bits: its symbol, and its length above
    // bit 8; 0 for a longer code.
    uint16_t code[1 << kLookBits];
    // The canonical decode of longer codes: the largest code of each length
    // (-1 where none), and what turns a code into its symbol's index.
    int32_t maxcode[18];
    int32_t valoffset[18];
    uint8_t symbols[256];
    bool built;
  };

  // Builds `t` from the file's table `source`: false for a table that is no
  // prefix code (the codec refuses those), or a DC table (`dc`) with a
  // symbol above 15. What the progressive reader decodes with too.
  static bool BuildTable(const JHUFF_TBL* source, bool dc, Table& t);

  // A code longer than kLookBits at the top of `buffer`: its symbol, and its
  // length above bit 8; length 17 when no code of the table begins so
  // (damaged data).
  static uint32_t LongCode(const Table& t, uint64_t buffer);

  // What the scan index reads of a scan this decoder took: each block of an
  // MCU's component in the scan, and its tables.
  int32_t blockComponent(int32_t block) const { return blockComponent_[block]; }
  const Table& dcTable(int32_t block) const { return *dcTable_[block]; }
  const Table& acTable(int32_t block) const { return *acTable_[block]; }

  // The bit reader: `count` valid bits at the top of `buffer`, the last
  // `padding` of them zeros made up after a marker ended the data; the bytes
  // from `next` to `end` not yet read. Held in locals while an MCU is decoded.
  struct Bits {
    uint64_t buffer;
    int32_t count;
    int32_t padding;
    const uint8_t* next;
    const uint8_t* end;
  };

 private:
  static void StartPass(j_decompress_ptr cinfo);
  static boolean DecodeMcu(j_decompress_ptr cinfo, JBLOCKROW* blocks);
  static Bits RefillSlowly(j_decompress_ptr cinfo, Bits b);
  bool Restart(j_decompress_ptr cinfo);
  void Seek(j_decompress_ptr cinfo, uint32_t mcu);

  // First: the codec calls this object as its entropy decoder.
  CodecEntropyDecoder codec_{};

  Bits bits_{};

  int32_t lastDc_[MAX_COMPS_IN_SCAN] = {};
  uint32_t restartsToGo_ = 0;
  // Each block of an MCU: its component in the scan, and its tables.
  int32_t blockComponent_[D_MAX_BLOCKS_IN_MCU] = {};
  const Table* dcTable_[D_MAX_BLOCKS_IN_MCU] = {};
  const Table* acTable_[D_MAX_BLOCKS_IN_MCU] = {};
  JCOEF scratch_[DCTSIZE2] = {};
  // Indexed decoding (UseIndex): the next MCU the codec asks for, and the one
  // the bit reader stands at.
  const ScanIndex* index_ = nullptr;
  ByteSpan file_;
  uint32_t mcu_ = 0;
  uint32_t positioned_ = 0;
  Table dc_[NUM_HUFF_TBLS] = {};
  Table ac_[NUM_HUFF_TBLS] = {};
};

namespace detail {
// Every scan is left to the codec's own decoder (set by tests through
// jpeg_testing.h, to decode the same bytes both ways; false otherwise).
extern bool g_codecScanDecoderForced;
// Scans our decoder took (read by tests).
extern std::atomic<int64_t> g_ownScans;
// Makes the self-check fail (tests only) and forgets its answer, so that the
// next scan asks again; returns what it was.
bool BreakScanSelfCheck(bool broken);
// The number of workers every large-enough JPEG is decoded with, whatever
// its size and the machine's cores (tests only); 0: as the loader decides.
extern std::atomic<int32_t> g_jpegThreadsForced;
// The coefficients are never kept as the index is made (tests only), so the
// bands decode the entropy data again from the index.
extern std::atomic<bool> g_jpegKeepingOff;
// Pictures whose bands were made from kept coefficients (read by tests).
extern std::atomic<int64_t> g_keptScans;
}  // namespace detail

}  // namespace lienzo::rt::picture
