#pragma once
// The quantised coefficients of a JPEG frame, held so that the codec can make
// its rows from them without reading the entropy data: a decoder of our own
// (several cores on a sequential scan, or the scans of a progressive file)
// fills the store, and a block source installed in a decompression in place
// of its entropy decoder hands the codec each MCU's blocks from it. The
// codec's inverse transform, upsampling and colour conversion then run as
// ever, on any band of rows (a band's decompression skips to its first row:
// the source only counts the MCUs skipped).
//
// Only the coefficients the codec's inverse transform reads at the decode
// scale are kept, so the memory follows the scale, not the picture: at 1/8
// the DC alone (its 1 x 1 transform is the block's mean), at 1/4 the rows and
// columns 0, 1, 3, 5 and 7 (its 2 x 2 transform reads no others), at 1/2
// every row and column but 4 (the 4 x 4 one), at full size all 64. The scale
// is each component's own: the codec makes a subsampled component (4:2:0
// chroma) with a larger transform where that spares it the upsampling, so at
// 1/8 such chroma keeps the 2 x 2 transform's coefficients.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/runtime/picture/jpeg_scan_decoder.h"

namespace lienzo::rt::picture {

// What serves a decompression's MCUs in place of its entropy decoder.
class McuBlocks {
 public:
  // Whether it has the MCUs of the scan `cinfo` is set up to decode, with
  // the coefficients its inverse transforms read.
  virtual bool Serves(j_decompress_ptr cinfo) const = 0;
  // Writes MCU `mcu`'s coefficients (the scan's MCUs counted row by row) into
  // `blocks`, which the codec zeroed.
  virtual void Fill(uint32_t mcu, JBLOCKROW* blocks) const = 0;

 protected:
  ~McuBlocks() = default;
};

class BlockStore {
 public:
  // Blocks of one component: as many as the codec's MCUs of a scan of every
  // component cover (whole MCUs, so the dummy blocks past the picture's edge
  // too), and the scale of its inverse transform in eighths (the size of its
  // output block).
  struct Extent {
    int32_t wide = 0;
    int32_t high = 0;
    int32_t scaleNum = 8;
  };

  // The coefficients kept at a decode scale of `scaleNum` eighths (1, 2, 4
  // or 8; another gives all 64), as natural (row-major) positions in
  // increasing order.
  struct Kept {
    const uint8_t* positions;
    int32_t count;
  };
  static Kept KeptAt(int32_t scaleNum);
  // The scale (output block size) of a component's inverse transform as the
  // codec set it up; 0 when it is not square.
  static int32_t ScaleOf(const jpeg_component_info& component);
  // For each block of an MCU of the scan `cinfo` is set up to decode, the
  // natural positions of the AC coefficients its inverse transform reads
  // (bit p for position p); false for a scan of more blocks than an MCU can
  // have.
  static bool AcKept(j_decompress_ptr cinfo, uint64_t* masks);

  // The blocks of each component of the frame `cinfo` is set up to decode
  // (after jpeg_calc_output_dimensions or jpeg_start_decompress, which fix
  // each component's transform), as the codec counts them for the MCUs of a
  // scan of every component; empty when the frame has none or more
  // components than a scan can have.
  static std::vector<Extent> FrameExtents(j_decompress_ptr cinfo);

  // The bytes a store of these extents takes.
  static size_t BytesFor(const std::vector<Extent>& extents);

  BlockStore() = default;
  // Zeros for every block; throws std::bad_alloc when memory runs out.
  explicit BlockStore(const std::vector<Extent>& extents);

  int32_t components() const { return static_cast<int32_t>(components_.size()); }
  const Extent& extent(int32_t component) const { return components_[component].extent; }
  const Kept& kept(int32_t component) const { return components_[component].kept; }

  // The kept coefficients of block (x, y) of `component` (the codec's
  // component_index), kept(component).count of them in its positions'
  // order. In range: the caller's to check.
  JCOEF* Block(int32_t component, int32_t x, int32_t y) {
    Component& c = components_[component];
    return c.coefficients.data() +
           (static_cast<size_t>(y) * static_cast<size_t>(c.extent.wide) + static_cast<size_t>(x)) *
               static_cast<size_t>(c.kept.count);
  }
  const JCOEF* Block(int32_t component, int32_t x, int32_t y) const {
    return const_cast<BlockStore*>(this)->Block(component, x, y);
  }

 private:
  struct Component {
    Extent extent;
    Kept kept{nullptr, 0};
    std::vector<JCOEF> coefficients;
  };
  std::vector<Component> components_;
};

// Serves a decompression's MCUs from a store, in place of its entropy
// decoder. The codec zeroes an MCU's blocks before it asks for them, so only
// the kept coefficients are written; an MCU asked for without blocks (the
// codec skipping rows) is only counted.
class BlockSource {
 public:
  BlockSource() = default;
  BlockSource(const BlockSource&) = delete;
  BlockSource& operator=(const BlockSource&) = delete;

  // Called after jpeg_start_decompress, before the first row is read: takes
  // over a scan of every component of a frame whose extents (scales among
  // them) are the store's; returns whether it did.
  // Both must outlive the decompression.
  bool Install(j_decompress_ptr cinfo, const BlockStore& store);
  // The same for any other source of MCUs, when it serves the scan.
  bool Install(j_decompress_ptr cinfo, const McuBlocks& mcus);

 private:
  static void StartPass(j_decompress_ptr cinfo);
  static boolean DecodeMcu(j_decompress_ptr cinfo, JBLOCKROW* blocks);

  // First: the codec calls this object as its entropy decoder.
  CodecEntropyDecoder codec_{};
  const BlockStore* store_ = nullptr;
  const McuBlocks* mcus_ = nullptr;
  uint32_t mcu_ = 0;
  // Each block of an MCU: its component and its place in the MCU.
  int32_t component_[D_MAX_BLOCKS_IN_MCU] = {};
  int32_t dx_[D_MAX_BLOCKS_IN_MCU] = {};
  int32_t dy_[D_MAX_BLOCKS_IN_MCU] = {};
  int32_t mcuWidth_[D_MAX_BLOCKS_IN_MCU] = {};
  int32_t mcuHeight_[D_MAX_BLOCKS_IN_MCU] = {};
};

}  // namespace lienzo::rt::picture
