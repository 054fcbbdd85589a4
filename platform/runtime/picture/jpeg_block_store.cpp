/*
 * Keeps the coefficients of a JPEG frame in one packed array per component and serves them to the
 * codec through a replaced entropy decoder. The sizes of the arrays come from the codec's own
 * frame geometry, and the transform scale of each component picks which positions of a block are
 * stored. Installing a source checks that geometry again, block by block, so that the lookups made
 * later for each MCU need no range checks on the store. From then on the only state that moves is
 * the source's MCU counter, while the store is just read.
 */
#include "platform/runtime/picture/jpeg_block_store.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace lienzo::rt::picture {

namespace {

// The natural positions whose row and column are both among `lines`.
template <size_t N>
constexpr std::array<uint8_t, N * N> Grid(const std::array<uint8_t, N>& lines) {
  std::array<uint8_t, N * N> out{};
  size_t k = 0;
  for (const uint8_t r : lines) {
    for (const uint8_t c : lines) out[k++] = static_cast<uint8_t>(r * 8 + c);
  }
  return out;
}

constexpr std::array<uint8_t, 1> kDcOnly = {0};
constexpr auto kQuarter = Grid<5>({0, 1, 3, 5, 7});
constexpr auto kHalf = Grid<7>({0, 1, 2, 3, 5, 6, 7});
constexpr auto kAll = Grid<8>({0, 1, 2, 3, 4, 5, 6, 7});

// Rounds up, so a partly covered block or MCU counts as a whole one: 100 pixels over 16 give 7.
// `b` must not be zero, and `a + b - 1` must fit in 32 bits.
uint32_t DivideUp(uint32_t a, uint32_t b) {
  return (a + b - 1) / b;
}

}  // namespace

// The result points into constant tables, so it can be copied and kept freely. A scale of 0, which
// ScaleOf gives for a transform that is not square, falls to the default and keeps all 64.
BlockStore::Kept BlockStore::KeptAt(int32_t scaleNum) {
  switch (scaleNum) {
    case 1:
      return {kDcOnly.data(), static_cast<int32_t>(kDcOnly.size())};
    case 2:
      return {kQuarter.data(), static_cast<int32_t>(kQuarter.size())};
    case 4:
      return {kHalf.data(), static_cast<int32_t>(kHalf.size())};
    default:
      return {kAll.data(), static_cast<int32_t>(kAll.size())};
  }
}

int32_t BlockStore::ScaleOf(const jpeg_component_info& c) {
#if JPEG_LIB_VERSION >= 70
  return c.DCT_h_scaled_size == c.DCT_v_scaled_size ? c.DCT_h_scaled_size : 0;
#else
  return c.DCT_scaled_size;
#endif
}

bool BlockStore::AcKept(j_decompress_ptr cinfo, uint64_t* masks) {
  if (cinfo->blocks_in_MCU < 1 || cinfo->blocks_in_MCU > D_MAX_BLOCKS_IN_MCU) return false;
  for (int32_t b = 0; b < cinfo->blocks_in_MCU; ++b) {
    const int ci = cinfo->MCU_membership[b];
    if (ci < 0 || ci >= cinfo->comps_in_scan || cinfo->cur_comp_info[ci] == nullptr) return false;
    const Kept kept = KeptAt(ScaleOf(*cinfo->cur_comp_info[ci]));
    masks[b] = 0;
    for (int32_t k = 0; k < kept.count; ++k) {
      // The DC is left out, so a component at scale 1 gets an empty mask.
      if (kept.positions[k] != 0) masks[b] |= uint64_t{1} << kept.positions[k];
    }
  }
  return true;
}

std::vector<BlockStore::Extent> BlockStore::FrameExtents(j_decompress_ptr cinfo) {
  const int n = cinfo->num_components;
  if (n < 1 || n > MAX_COMPS_IN_SCAN || cinfo->image_width == 0 || cinfo->image_height == 0)
    return {};
  int maxH = 1;
  int maxV = 1;
  for (int c = 0; c < n; ++c) {
    const jpeg_component_info& comp = cinfo->comp_info[c];
    if (comp.h_samp_factor < 1 || comp.v_samp_factor < 1) return {};
    maxH = std::max(maxH, comp.h_samp_factor);
    maxV = std::max(maxV, comp.v_samp_factor);
  }
  std::vector<Extent> out;
  if (n == 1) {
    // A scan of one component has an MCU of one block.
    const jpeg_component_info& comp = cinfo->comp_info[0];
    // The sampling factors matter even here: 100 pixels with a factor of 2 (also the maximum) give
    // 200 / 16, rounded up to 13 blocks. The whole-MCU formula below would give 14, which is not
    // what a scan of one component covers.
    const uint32_t wide = DivideUp(cinfo->image_width * static_cast<uint32_t>(comp.h_samp_factor),
                                   static_cast<uint32_t>(maxH * DCTSIZE));
    const uint32_t high = DivideUp(cinfo->image_height * static_cast<uint32_t>(comp.v_samp_factor),
                                   static_cast<uint32_t>(maxV * DCTSIZE));
    out.push_back({static_cast<int32_t>(wide), static_cast<int32_t>(high), ScaleOf(comp)});
    return out;
  }
  // With 4:2:0 and a width of 100, an MCU is 16 pixels wide, so there are 7 in a row: 14 luma
  // blocks across and 7 for each chroma component.
  const uint32_t perRow = DivideUp(cinfo->image_width, static_cast<uint32_t>(maxH * DCTSIZE));
  const uint32_t rows = DivideUp(cinfo->image_height, static_cast<uint32_t>(maxV * DCTSIZE));
  for (int c = 0; c < n; ++c) {
    const jpeg_component_info& comp = cinfo->comp_info[c];
    out.push_back({static_cast<int32_t>(perRow * static_cast<uint32_t>(comp.h_samp_factor)),
                   static_cast<int32_t>(rows * static_cast<uint32_t>(comp.v_samp_factor)),
                   ScaleOf(comp)});
  }
  return out;
}

// Must use the same product as the constructor's allocation. A component of 14 by 14 blocks at
// scale 2 keeps 25 coefficients a block: 4900 of them, or 9800 bytes at two bytes each.
size_t BlockStore::BytesFor(const std::vector<Extent>& extents) {
  size_t bytes = 0;
  for (const Extent& e : extents)
    bytes += static_cast<size_t>(e.wide) * static_cast<size_t>(e.high) *
             static_cast<size_t>(KeptAt(e.scaleNum).count) * sizeof(JCOEF);
  return bytes;
}

BlockStore::BlockStore(const std::vector<Extent>& extents) {
  components_.reserve(extents.size());
  for (const Extent& e : extents) {
    Component c;
    c.extent = e;
    c.kept = KeptAt(e.scaleNum);
    c.coefficients.assign(static_cast<size_t>(e.wide) * static_cast<size_t>(e.high) *
                              static_cast<size_t>(c.kept.count),
                          0);
    components_.push_back(std::move(c));
  }
}

// The casts between the codec's entropy pointer and BlockSource hold only if the object and its
// first member share an address, which standard layout guarantees.
static_assert(std::is_standard_layout_v<BlockSource>);

bool BlockSource::Install(j_decompress_ptr cinfo, const BlockStore& store) {
  if (cinfo->progressive_mode || cinfo->buffered_image || cinfo->entropy == nullptr ||
      cinfo->comps_in_scan != cinfo->num_components ||
      cinfo->num_components != store.components() || cinfo->blocks_in_MCU < 1 ||
      cinfo->blocks_in_MCU > D_MAX_BLOCKS_IN_MCU)
    return false;
  int32_t seen[MAX_COMPS_IN_SCAN] = {};
  for (int32_t b = 0; b < cinfo->blocks_in_MCU; ++b) {
    const int ci = cinfo->MCU_membership[b];
    if (ci < 0 || ci >= cinfo->comps_in_scan || cinfo->cur_comp_info[ci] == nullptr) return false;
    const jpeg_component_info& c = *cinfo->cur_comp_info[ci];
    const int32_t component = c.component_index;
    if (component < 0 || component >= store.components() || c.MCU_width < 1) return false;
    const BlockStore::Extent& e = store.extent(component);
    // Equal extents keep every block index computed in DecodeMcu inside the store, and equal
    // scales mean the kept positions are those this decompression's transform reads.
    if (static_cast<int64_t>(cinfo->MCUs_per_row) * c.MCU_width != e.wide ||
        static_cast<int64_t>(cinfo->MCU_rows_in_scan) * c.MCU_height != e.high ||
        BlockStore::ScaleOf(c) != e.scaleNum)
      return false;
    // An MCU lists a component's blocks row by row, so the count so far gives the place: with an
    // MCU_width of 2, the fourth block (k = 3) is at column 1, row 1.
    const int32_t k = seen[ci]++;
    component_[b] = component;
    dx_[b] = k % c.MCU_width;
    dy_[b] = k / c.MCU_width;
    mcuWidth_[b] = c.MCU_width;
    mcuHeight_[b] = c.MCU_height;
  }
  store_ = &store;
  mcus_ = nullptr;
  codec_.start_pass = StartPass;
  codec_.decode_mcu = DecodeMcu;
  codec_.insufficient_data = FALSE;
  // Done only after every check has passed, so a refused install leaves the codec with its own
  // entropy decoder.
  cinfo->entropy = reinterpret_cast<jpeg_entropy_decoder*>(&codec_);
  mcu_ = 0;
  return true;
}

// The per-block tables stay unfilled here, since DecodeMcu hands the whole MCU to `mcus` before it
// would use them.
bool BlockSource::Install(j_decompress_ptr cinfo, const McuBlocks& mcus) {
  if (cinfo->progressive_mode || cinfo->buffered_image || cinfo->entropy == nullptr ||
      !mcus.Serves(cinfo))
    return false;
  store_ = nullptr;
  mcus_ = &mcus;
  codec_.start_pass = StartPass;
  codec_.decode_mcu = DecodeMcu;
  codec_.insufficient_data = FALSE;
  cinfo->entropy = reinterpret_cast<jpeg_entropy_decoder*>(&codec_);
  mcu_ = 0;
  return true;
}

void BlockSource::StartPass(j_decompress_ptr cinfo) {
  reinterpret_cast<BlockSource*>(cinfo->entropy)->mcu_ = 0;
}

boolean BlockSource::DecodeMcu(j_decompress_ptr cinfo, JBLOCKROW* blocks) {
  auto& s = *reinterpret_cast<BlockSource*>(cinfo->entropy);
  // Counted before the test for null blocks: skipped MCUs must advance the position too, or the
  // next rows would be made from the wrong blocks.
  const uint32_t m = s.mcu_++;
  if (blocks == nullptr) return TRUE;
  const uint32_t perRow = cinfo->MCUs_per_row;
  const auto mx = static_cast<int32_t>(m % perRow);
  const auto my = static_cast<int32_t>(m / perRow);
  // Past the last MCU (the codec never asks): the blocks stay zeros.
  if (my >= static_cast<int32_t>(cinfo->MCU_rows_in_scan)) return TRUE;
  if (s.mcus_ != nullptr) {
    s.mcus_->Fill(m, blocks);
    return TRUE;
  }
  const BlockStore& store = *s.store_;
  for (int32_t b = 0; b < cinfo->blocks_in_MCU; ++b) {
    const BlockStore::Kept& kept = store.kept(s.component_[b]);
    const JCOEF* from = store.Block(s.component_[b], mx * s.mcuWidth_[b] + s.dx_[b],
                                    my * s.mcuHeight_[b] + s.dy_[b]);
    JCOEF* to = blocks[b][0];
    if (kept.count == 1) {
      to[0] = from[0];
      continue;
    }
    if (kept.count == DCTSIZE2) {
      // With all 64 kept, the stored order is the natural order itself, so the block is copied
      // whole.
      std::memcpy(to, from, sizeof(JBLOCK));
      continue;
    }
    // Spreads the packed coefficients out: at scale 2, k = 5 is the first of the second kept row
    // and goes to position 8.
    for (int32_t k = 0; k < kept.count; ++k) to[kept.positions[k]] = from[k];
  }
  return TRUE;
}

}  // namespace lienzo::rt::picture
