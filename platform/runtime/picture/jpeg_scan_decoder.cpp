#include "platform/runtime/picture/jpeg_scan_decoder.h"

#include "platform/runtime/picture/jpeg_scan_index.h"

// clang-format off
#include <jerror.h>
// clang-format on

#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace lienzo::rt::picture {

namespace detail {
bool g_codecScanDecoderForced = false;
std::atomic<int64_t> g_ownScans = 0;
std::atomic<int32_t> g_jpegThreadsForced = 0;
std::atomic<bool> g_jpegKeepingOff = false;
std::atomic<int64_t> g_keptScans = 0;
}  // namespace detail

namespace {

// The codec's marker reader, as far as a decoder at a restart needs it (the
// layout of its internal module interface, unchanged since its first
// releases).
struct CodecMarkerReader {
  void (*reset_marker_reader)(j_decompress_ptr cinfo);
  int (*read_markers)(j_decompress_ptr cinfo);
  jpeg_marker_parser_method read_restart_marker;
  boolean saw_SOI;
  boolean saw_SOF;
  int next_restart_num;
  unsigned int discarded_bytes;
};

constexpr const int* kNatural = kNaturalOf;

// Above the length's six bits, so that the whole entry can be the shift.
constexpr uint32_t kEnd = 1u << 7;
constexpr int kLook = JpegScanDecoder::kLookBits;

// The value of `n` extra bits `x` (the codec's sign extension).
inline int32_t Extend(uint32_t x, int32_t n) {
  return x < (1u << (n - 1)) ? static_cast<int32_t>(x) - (1 << n) + 1 : static_cast<int32_t>(x);
}

inline uint32_t Packed(int32_t value) {
  return static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(value))) << 16;
}

// Builds `t` from the file's table; false for a table that is no prefix code
// (the codec refuses those first) or a DC symbol above 15.
bool Build(const JHUFF_TBL* source, bool dc, JpegScanDecoder::Table& t) {
  if (source == nullptr) return false;
  int32_t lengths[257];
  int32_t codes[257];
  int32_t count = 0;
  for (int32_t l = 1; l <= 16; ++l) {
    for (int32_t i = 0; i < source->bits[l]; ++i) {
      if (count >= 256) return false;
      lengths[count++] = l;
    }
  }
  lengths[count] = 0;
  uint32_t code = 0;
  for (int32_t p = 0, l = count > 0 ? lengths[0] : 0; p < count; ++l, code <<= 1) {
    while (p < count && lengths[p] == l) codes[p++] = static_cast<int32_t>(code++);
    if (code >= (1u << l)) return false;
  }
  for (int32_t p = 0; p < count; ++p) {
    if (dc && source->huffval[p] > 15) return false;
    t.symbols[p] = source->huffval[p];
  }

  for (int32_t l = 1, p = 0; l <= 16; ++l) {
    if (source->bits[l] == 0) {
      t.maxcode[l] = -1;
      t.valoffset[l] = 0;
      continue;
    }
    t.valoffset[l] = p - codes[p];
    p += source->bits[l];
    t.maxcode[l] = codes[p - 1];
  }
  t.maxcode[17] = 0xFFFFF;  // ends the search for a damaged code
  t.valoffset[17] = 0;

  std::memset(t.fast, 0, sizeof t.fast);
  std::memset(t.code, 0, sizeof t.code);
  for (int32_t p = 0; p < count && lengths[p] <= kLook; ++p) {
    const int32_t l = lengths[p];
    const int32_t symbol = source->huffval[p];
    const int32_t first = codes[p] << (kLook - l);
    const int32_t span = 1 << (kLook - l);
    const int32_t run = dc ? 0 : symbol >> 4;
    const int32_t size = dc ? symbol : symbol & 15;
    for (int32_t i = 0; i < span; ++i) {
      const int32_t index = first + i;
      t.code[index] = static_cast<uint16_t>(symbol | l << 8);
      if (!dc && size == 0) {
        // The end of the block, or (run 15) sixteen zeros: the latter as
        // a zero coefficient after fifteen, which stores what is there.
        t.fast[index] = static_cast<uint32_t>(l) | (run == 15 ? 15u << 8 : kEnd);
      } else if (l + size <= kLook) {
        const auto extra = static_cast<uint32_t>(index >> (kLook - l - size)) & ((1u << size) - 1);
        const int32_t value = size == 0 ? 0 : Extend(extra, size);
        t.fast[index] =
            static_cast<uint32_t>(l + size) | static_cast<uint32_t>(run) << 8 | Packed(value);
      }
    }
  }
  t.built = true;
  return true;
}

}  // namespace

static_assert(std::is_standard_layout_v<JpegScanDecoder>);

bool JpegScanDecoder::BuildTable(const JHUFF_TBL* source, bool dc, Table& t) {
  return Build(source, dc, t);
}

bool JpegScanDecoder::Install(j_decompress_ptr cinfo) {
  if (detail::g_codecScanDecoderForced || !AgreesWithCodec() || !Take(cinfo)) return false;
  ++detail::g_ownScans;
  return true;
}

bool JpegScanDecoder::Take(j_decompress_ptr cinfo) {
#if !defined(LIBJPEG_TURBO_VERSION_NUMBER)
  (void)cinfo;
  return false;
#else
  if (!IsTestedCodecRelease(LIBJPEG_TURBO_VERSION_NUMBER)) return false;
  if (cinfo->progressive_mode || cinfo->arith_code || cinfo->data_precision != 8 ||
      cinfo->comps_in_scan != cinfo->num_components || cinfo->comps_in_scan < 1 ||
      cinfo->comps_in_scan > MAX_COMPS_IN_SCAN || cinfo->blocks_in_MCU < 1 ||
      cinfo->blocks_in_MCU > D_MAX_BLOCKS_IN_MCU || cinfo->Ss != 0 || cinfo->Se != DCTSIZE2 - 1 ||
      cinfo->Ah != 0 || cinfo->Al != 0 || cinfo->entropy == nullptr || cinfo->marker == nullptr ||
      cinfo->buffered_image)
    return false;
  for (auto& t : dc_) t.built = false;
  for (auto& t : ac_) t.built = false;
  for (int32_t ci = 0; ci < cinfo->comps_in_scan; ++ci) {
    const jpeg_component_info* c = cinfo->cur_comp_info[ci];
    if (c == nullptr || c->dc_tbl_no < 0 || c->dc_tbl_no >= NUM_HUFF_TBLS || c->ac_tbl_no < 0 ||
        c->ac_tbl_no >= NUM_HUFF_TBLS)
      return false;
    Table& dc = dc_[c->dc_tbl_no];
    Table& ac = ac_[c->ac_tbl_no];
    if (!dc.built && !Build(cinfo->dc_huff_tbl_ptrs[c->dc_tbl_no], true, dc)) return false;
    if (!ac.built && !Build(cinfo->ac_huff_tbl_ptrs[c->ac_tbl_no], false, ac)) return false;
  }
  for (int32_t b = 0; b < cinfo->blocks_in_MCU; ++b) {
    const int32_t ci = cinfo->MCU_membership[b];
    if (ci < 0 || ci >= cinfo->comps_in_scan) return false;
    blockComponent_[b] = ci;
    dcTable_[b] = &dc_[cinfo->cur_comp_info[ci]->dc_tbl_no];
    acTable_[b] = &ac_[cinfo->cur_comp_info[ci]->ac_tbl_no];
  }
  // Taken over before the first MCU is read: the codec's decoder has only
  // started the scan, which this one now starts again.
  codec_.start_pass = StartPass;
  codec_.decode_mcu = DecodeMcu;
  cinfo->entropy = reinterpret_cast<jpeg_entropy_decoder*>(&codec_);
  StartPass(cinfo);
  return true;
#endif
}

void JpegScanDecoder::StartPass(j_decompress_ptr cinfo) {
  auto* self = reinterpret_cast<JpegScanDecoder*>(cinfo->entropy);
  self->bits_ = Bits{};
  for (int32_t& dc : self->lastDc_) dc = 0;
  self->restartsToGo_ = cinfo->restart_interval;
  self->codec_.insufficient_data = FALSE;
}

bool JpegScanDecoder::Restart(j_decompress_ptr cinfo) {
  auto* marker = reinterpret_cast<CodecMarkerReader*>(cinfo->marker);
  // Whole bytes left unread count as skipped before the marker.
  if (bits_.count > bits_.padding)
    marker->discarded_bytes += static_cast<unsigned>((bits_.count - bits_.padding) / 8);
  bits_ = Bits{};
  if (!(*marker->read_restart_marker)(cinfo)) return false;
  for (int32_t& dc : lastDc_) dc = 0;
  restartsToGo_ = cinfo->restart_interval;
  // Right up against another marker, the next interval has no data either.
  if (cinfo->unread_marker == 0) codec_.insufficient_data = FALSE;
  return true;
}

void JpegScanDecoder::Seek(j_decompress_ptr cinfo, uint32_t mcu) {
  const uint32_t perRow = cinfo->MCUs_per_row;
  if (perRow == 0 || mcu % perRow != 0 || mcu / perRow >= index_->rows.size())
    ERREXIT(cinfo, JERR_NOTIMPL);
  const ScanIndex::Row& row = index_->rows[mcu / perRow];
  auto* marker = reinterpret_cast<CodecMarkerReader*>(cinfo->marker);
  jpeg_source_mgr* src = cinfo->src;
  const auto stand = [&](uint64_t byte) {
    if (byte > file_.size()) ERREXIT(cinfo, JERR_NOTIMPL);
    src->next_input_byte = file_.data() + byte;
    src->bytes_in_buffer = file_.size() - static_cast<size_t>(byte);
  };
  bits_ = Bits{};
  cinfo->unread_marker = 0;
  codec_.insufficient_data = FALSE;
  const uint32_t interval = cinfo->restart_interval;
  if (interval != 0 && mcu > 0 && mcu % interval == 0) {
    // The row begins with a restart: stand before its marker (the index
    // holds the bit after it), for Restart to read it as the sequential
    // decode does.
    stand(row.bit / 8 - 2);
    restartsToGo_ = 0;
    marker->next_restart_num = static_cast<int>((mcu / interval - 1) & 7);
    return;
  }
  restartsToGo_ = interval != 0 ? interval - mcu % interval : 0;
  if (interval != 0) marker->next_restart_num = static_cast<int>((mcu / interval) & 7);
  for (int32_t c = 0; c < MAX_COMPS_IN_SCAN; ++c) lastDc_[c] = row.dc[c];
  stand(row.bit / 8);
  const auto skip = static_cast<int32_t>(row.bit % 8);
  if (skip == 0) return;
  Bits b = RefillSlowly(
      cinfo, Bits{0, 0, 0, src->next_input_byte, src->next_input_byte + src->bytes_in_buffer});
  b.buffer <<= skip;
  b.count -= skip;
  src->next_input_byte = b.next;
  src->bytes_in_buffer = static_cast<size_t>(b.end - b.next);
  bits_ = b;
}

JpegScanDecoder::Bits JpegScanDecoder::RefillSlowly(j_decompress_ptr cinfo, Bits b) {
  b.buffer &= b.count == 0 ? 0 : ~uint64_t{0} << (64 - b.count);
  jpeg_source_mgr* src = cinfo->src;
  const auto next = [&]() -> uint32_t {
    if (b.next == b.end) {
      src->next_input_byte = b.next;
      src->bytes_in_buffer = 0;
      if (!(*src->fill_input_buffer)(cinfo)) ERREXIT(cinfo, JERR_CANT_SUSPEND);
      b.next = src->next_input_byte;
      b.end = b.next + src->bytes_in_buffer;
    }
    return *b.next++;
  };
  while (b.count <= 56) {
    if (cinfo->unread_marker != 0) {
      // The data has ended: zeros from here on, as the codec makes up.
      b.padding += 64 - b.count;
      b.count = 64;
      break;
    }
    uint32_t c = next();
    if (c == 0xFF) {
      // Fill bytes before a marker are skipped; FF 00 is one FF byte.
      do {
        c = next();
      } while (c == 0xFF);
      if (c != 0) {
        cinfo->unread_marker = static_cast<int>(c);
        continue;
      }
      c = 0xFF;
    }
    b.buffer |= uint64_t{c} << (56 - b.count);
    b.count += 8;
  }
  return b;
}

namespace {

using Table = JpegScanDecoder::Table;

}  // namespace

[[gnu::noinline]] uint32_t JpegScanDecoder::LongCode(const Table& t, uint64_t buffer) {
  for (int32_t l = kLook + 1; l <= 16; ++l) {
    const auto code = static_cast<int32_t>(buffer >> (64 - l));
    if (code <= t.maxcode[l])
      return static_cast<uint32_t>(t.symbols[(code + t.valoffset[l]) & 0xFF]) |
             static_cast<uint32_t>(l) << 8;
  }
  return 17u << 8;
}

namespace {

// The codec warns of a damaged code and takes a zero.
[[gnu::noinline, gnu::cold]] void BadCode(j_decompress_ptr cinfo) {
  WARNMS(cinfo, JWRN_HUFF_BAD_CODE);
}

}  // namespace

// The bit reader's fields live in locals here, so that they stay in
// registers across the coefficient stores.
boolean JpegScanDecoder::DecodeMcu(j_decompress_ptr cinfo, JBLOCKROW* blocks) {
  auto& d = *reinterpret_cast<JpegScanDecoder*>(cinfo->entropy);
  if (d.index_ != nullptr) {
    const uint32_t m = d.mcu_++;
    if (blocks == nullptr) return TRUE;
    if (m != d.positioned_) d.Seek(cinfo, m);
    d.positioned_ = m + 1;
  }
  if (cinfo->restart_interval != 0 && d.restartsToGo_ == 0 && !d.Restart(cinfo)) return FALSE;

  // After the data ran out, the MCU stays as it came: zeros.
  if (!d.codec_.insufficient_data) {
    uint64_t buffer = d.bits_.buffer;
    int32_t count = d.bits_.count;
    int32_t padding = d.bits_.padding;
    const uint8_t* next = cinfo->src->next_input_byte;
    const uint8_t* end = next + cinfo->src->bytes_in_buffer;

    // At least 32 valid bits (made-up zeros past a marker among them):
    // enough for any code (16 bits, 17 for a damaged one) with its extra
    // bits (15). Eight bytes without an 0xFF (no stuffing, no marker) go in
    // at once; the bits below the valid ones are then these same bytes, or
    // zeros.
    const auto refill = [&]() {
      if (end - next >= 8 && cinfo->unread_marker == 0) {
        uint64_t word;
        std::memcpy(&word, next, 8);
        word = __builtin_bswap64(word);
        const uint64_t inverted = ~word;
        if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
          buffer |= word >> count;
          const int32_t taken = (63 - count) >> 3;
          next += taken;
          count += taken * 8;
          return;
        }
      }
      const Bits b = RefillSlowly(cinfo, Bits{buffer, count, padding, next, end});
      buffer = b.buffer;
      count = b.count;
      padding = b.padding;
      next = b.next;
      end = b.end;
    };
    const auto take = [&](int32_t n) {
      const auto v = static_cast<uint32_t>(buffer >> (64 - n));
      buffer <<= n;
      count -= n;
      return v;
    };
    // A symbol whose code is longer than the look-up, or whose extra bits
    // are.
    const auto symbol = [&](const Table& t) {
      uint32_t entry = t.code[buffer >> (64 - kLook)];
      if (entry == 0) entry = LongCode(t, buffer);
      take(static_cast<int32_t>(entry >> 8));
      if ((entry >> 8) == 17) BadCode(cinfo);
      return static_cast<int32_t>(entry & 0xFF);
    };

    const int32_t blockCount = cinfo->blocks_in_MCU;
    for (int32_t n = 0; n < blockCount; ++n) {
      JCOEF* out = blocks != nullptr ? blocks[n][0] : d.scratch_;
      const Table& dc = *d.dcTable_[n];
      const Table& ac = *d.acTable_[n];

      if (count < 32) refill();
      int32_t diff;
      const uint32_t first = dc.fast[buffer >> (64 - kLook)];
      if (first != 0) {
        take(static_cast<int32_t>(first & 31));
        diff = static_cast<int16_t>(first >> 16);
      } else {
        const int32_t size = symbol(dc);
        diff = size == 0 ? 0 : Extend(take(size), size);
      }
      int32_t& last = d.lastDc_[d.blockComponent_[n]];
      // Damaged files can run the sum past the int range; it wraps, as in
      // the codec.
      last = static_cast<int32_t>(static_cast<uint32_t>(last) + static_cast<uint32_t>(diff));
      out[0] = static_cast<JCOEF>(last);

      for (int32_t k = 1; k < DCTSIZE2; ++k) {
        if (count < 32) refill();
        const uint32_t e = ac.fast[buffer >> (64 - kLook)];
        if (e != 0) {
          // The shift takes the length from the entry's low six bits.
          buffer <<= (e & 63);
          count -= static_cast<int32_t>(e & 31);
          if ((e & kEnd) != 0) break;
          k += static_cast<int32_t>((e >> 8) & 15);
          out[kNatural[k]] = static_cast<JCOEF>(static_cast<int16_t>(e >> 16));
          continue;
        }
        const int32_t s = symbol(ac);
        const int32_t run = s >> 4;
        const int32_t size = s & 15;
        if (size == 0) {
          if (run != 15) break;
          k += 15;
          continue;
        }
        k += run;
        out[kNatural[k]] = static_cast<JCOEF>(Extend(take(size), size));
      }
    }
    cinfo->src->next_input_byte = next;
    cinfo->src->bytes_in_buffer = static_cast<size_t>(end - next);
    d.bits_ = Bits{buffer, count, padding, next, end};
    // Bits made up past a marker were needed: the codec's warning, once.
    if (padding > count) {
      d.codec_.insufficient_data = TRUE;
      WARNMS(cinfo, JWRN_HIT_MARKER);
    }
  }
  if (cinfo->restart_interval != 0) --d.restartsToGo_;
  return TRUE;
}

}  // namespace lienzo::rt::picture
