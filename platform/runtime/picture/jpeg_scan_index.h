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
// Asked to, the workers also keep the coefficients that the codec's inverse
// transform reads at the decode scale (jpeg_block_store.h), as they decode
// them, so that the rows can then be made from those (StoredScan) without
// decoding the entropy data a second time.
//
// Only clean data is indexed: anything the sequential decoder would warn
// about (a bad code, data that runs out, a marker or fill bytes inside the
// data, a restart marker out of place or misnumbered, bytes before one) makes
// the index fail, and the caller decodes sequentially, which reports it as
// ever.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/runtime/picture/jpeg_block_store.h"
#include "platform/runtime/picture/jpeg_scan_decoder.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::rt::picture {

struct ScanIndex;
struct ScanPlan;

// The coefficients the workers kept: each segment's MCUs as its worker
// decoded them (DC predictions from its guess), and the pieces of segments
// that make up the scan, with the corrections of the running sum. Held
// compactly: a block's DC, and of its kept AC coefficients only those that
// are not zero, so a picture shown small costs little more than its DC.
class StoredScan final : public McuBlocks {
 public:
  struct Segment {
    std::unique_ptr<uint8_t[]> coded;
    size_t size = 0;
    std::vector<uint32_t> at;  // where each MCU it decoded begins in `coded`
  };
  struct Piece {
    uint64_t global = 0;  // the scan's MCU of the piece's first
    uint64_t count = 0;
    size_t segment = 0;
    size_t first = 0;                       // that MCU's place in the segment
    int64_t ownFrom = -1;                   // from this place on (after a restart), DCs as kept
    int32_t shift[MAX_COMPS_IN_SCAN] = {};  // added to the DCs before
  };

  bool empty() const { return pieces_.empty(); }
  // Bytes held.
  size_t bytes() const;

  bool Serves(j_decompress_ptr cinfo) const override;
  void Fill(uint32_t mcu, JBLOCKROW* blocks) const override;

 private:
  friend bool IndexScan(const JpegScanDecoder&, j_decompress_ptr, ByteSpan, size_t, const ScanPlan&,
                        ScanIndex&);
  std::vector<Segment> segments_;
  std::vector<Piece> pieces_;
  uint32_t perRow_ = 0;
  uint64_t total_ = 0;
  int32_t blocks_ = 0;
  int32_t blockComponent_[D_MAX_BLOCKS_IN_MCU] = {};
  uint64_t acKept_[D_MAX_BLOCKS_IN_MCU] = {};
};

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
  // Filled when IndexScan was asked to keep the coefficients and they fit.
  StoredScan stored;
};

// Where the bytes of a file too large to hold whole are read into place as
// the index needs them (at the same offsets of the span it is given), and
// handed back once it is past them.
class ScanBytes {
 public:
  // Reads [begin, end); false when the read failed.
  virtual bool Ensure(size_t begin, size_t end) = 0;
  // The bytes of [begin, end) are no longer needed (they read as anything
  // until ensured again).
  virtual void Release(size_t begin, size_t end) = 0;

 protected:
  ~ScanBytes() = default;
};

// How the scan is cut: segments of about `segmentBytes` (0: one for each
// worker), `workers` of them decoded at a time through RunTogether; with
// `bytes`, each such wave is read into place first and what the index is
// past is handed back after it, so that about two waves are held at a time.
// With `keepBytes` above 0, the coefficients `cinfo` is set up to read are
// kept in index.stored too, unless a segment's worker would keep more than
// keepBytes / workers (index.stored is then empty).
struct ScanPlan {
  int32_t workers = 1;
  size_t segmentBytes = 0;
  size_t keepBytes = 0;
  ScanBytes* bytes = nullptr;
};

// Indexes the scan that `decoder` took for `cinfo`, whose entropy data
// begins at file[dataStart] (the whole file in memory, or as plan.bytes
// brings it), as `plan` says. False when the data is not clean or a read
// failed.
bool IndexScan(const JpegScanDecoder& decoder, j_decompress_ptr cinfo, ByteSpan file,
               size_t dataStart, const ScanPlan& plan, ScanIndex& index);

}  // namespace lienzo::rt::picture
