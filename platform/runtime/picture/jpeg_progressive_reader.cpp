#include "platform/runtime/picture/jpeg_progressive_reader.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "platform/runtime/picture/decode_pool.h"
#include "platform/runtime/picture/jpeg_scan_decoder.h"
#include "platform/runtime/picture/picture_bounds.h"

namespace lienzo::rt::picture {

namespace {

std::atomic<int64_t> g_framesRead = 0;

// A file smaller than this has its scans read one after the other: starting
// the workers would cost about what they save.
constexpr size_t kParallelMinBytes = size_t{256} << 10;

using Table = JpegScanDecoder::Table;
constexpr const int* kZigzagToNatural = kNaturalOf;
constexpr int kLook = JpegScanDecoder::kLookBits;

// The value of `n` extra bits `x` (the codec's sign extension).
inline int32_t Extend(uint32_t x, int32_t n) {
  return x < (1u << (n - 1)) ? static_cast<int32_t>(x) - (1 << n) + 1 : static_cast<int32_t>(x);
}

// The coefficients the codec's block smoothing looks at (zigzag 1 to 9), as
// natural positions, with the DC first.
constexpr int kSmoothed[10] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24};

struct Component {
  int id = 0;
  int h = 1;
  int v = 1;
  int32_t wide = 0;  // blocks of the component itself, as a scan of it alone counts them
  int32_t high = 0;
  // What the codec knows of each coefficient's bits (its coef_bits): -1
  // none yet, else the lowest bit position not yet sent.
  int bits[DCTSIZE2];
  // Each zigzag position's place among those the store keeps, or -1 (past
  // the end: the last coefficient's).
  int kept[DCTSIZE2 + 16];
  // Only the DC is kept: the component's AC scans are not read.
  bool dcOnly = false;
};

struct Scan {
  int count = 0;
  int component[MAX_COMPS_IN_SCAN] = {};  // frame index, in the scan's order
  int dcTable[MAX_COMPS_IN_SCAN] = {};
  int acTable[MAX_COMPS_IN_SCAN] = {};
  int ss = 0;
  int se = 0;
  int ah = 0;
  int al = 0;
};

// The bit reader: the codec's, over the file in memory. `ended`: the file
// ran out before a marker (the codec warns there); `marker`: the marker that
// ended the data, not yet read. Copied into locals where blocks are decoded,
// so that it stays in registers across the coefficient stores.
struct BitReader {
  const uint8_t* p = nullptr;
  const uint8_t* end = nullptr;
  uint64_t buffer = 0;
  int count = 0;
  int marker = 0;
  bool ended = false;

  void Fill() {
    // Eight bytes without an FF (no stuffing, no marker) go in at once; the
    // bits below the valid ones are then these same bytes, which a later
    // fill puts there again.
    if (marker == 0 && end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      word = __builtin_bswap64(word);
      const uint64_t inverted = ~word;
      if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
        buffer |= word >> count;
        const int taken = (63 - count) >> 3;
        p += taken;
        count += taken * 8;
        return;
      }
    }
    while (count <= 56) {
      if (marker != 0) return;
      if (p == end) {
        ended = true;
        return;
      }
      uint32_t c = *p++;
      if (c == 0xFF) {
        // Fill bytes before a marker are skipped; FF 00 is one FF byte.
        do {
          if (p == end) {
            ended = true;
            return;
          }
          c = *p++;
        } while (c == 0xFF);
        if (c != 0) {
          marker = static_cast<int>(c);
          return;
        }
        c = 0xFF;
      }
      buffer |= uint64_t{c} << (56 - count);
      count += 8;
    }
  }
  // `n` bits (1 to 16) of the data; false where the data has fewer left
  // (the codec would make up zeros and warn).
  bool Take(int n, uint32_t& v) {
    if (count < n) {
      Fill();
      if (count < n || ended) return false;
    }
    v = static_cast<uint32_t>(buffer >> (64 - n));
    buffer <<= n;
    count -= n;
    return true;
  }
  // One symbol of `t`; false for a bit pattern that is no code of it, or a
  // code that runs past the data.
  bool Symbol(const Table& t, int& symbol) {
    if (count < 16) {
      Fill();
      if (ended) return false;
    }
    // Below the valid bits the buffer holds zeros.
    uint32_t e = t.code[buffer >> (64 - kLook)];
    if (e == 0) e = JpegScanDecoder::LongCode(t, buffer);
    const int length = static_cast<int>(e >> 8);
    if (length > 16 || length > count) return false;
    buffer <<= length;
    count -= length;
    symbol = static_cast<int>(e & 0xFF);
    return true;
  }
  // The next marker from here, as the codec's marker reader finds it
  // (anything before an FF that starts one is skipped).
  bool NextMarker() {
    for (;;) {
      const auto* ff =
          static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p)));
      if (ff == nullptr) return false;
      p = ff + 1;
      while (p < end && *p == 0xFF) ++p;
      if (p == end) return false;
      const int c = *p++;
      if (c != 0) {
        marker = c;
        return true;
      }
    }
  }
};

// A scan found in the file, with what decoding it needs of the state the
// markers before it left: the restart interval and the tables. Its progress
// (rows of its MCUs done, kDone when it has ended) lets a later scan of the
// same blocks decode a row as soon as this one has finished it.
struct Planned {
  static constexpr int32_t kDone = INT32_MAX;
  Scan scan;
  unsigned restartInterval = 0;
  std::shared_ptr<const Table> dc[MAX_COMPS_IN_SCAN];
  std::shared_ptr<const Table> ac;
  const uint8_t* data = nullptr;
  bool read = false;  // else passed over
  std::atomic<int32_t> rows{0};
  // The scans read before this one that write the same coefficients of a
  // component of it (DC scans and AC scans never do).
  std::vector<const Planned*> after;
};

// What the scans of a frame share.
struct FrameState {
  std::vector<Component> components;
  int32_t mcusWide = 0;
  int32_t mcusHigh = 0;
  BlockStore* store = nullptr;
  // Which coefficients of each block are not zero, all 64 of them: an AC
  // refinement sends a correction bit for each, kept or not. Only for
  // components whose AC scans are read.
  std::vector<std::vector<uint64_t>> nonzero;
  std::atomic<bool> failed{false};
};

// Block rows of frame component `ci` that scan `p` has finished.
int32_t RowsDone(const Planned& p, int ci, const FrameState& f) {
  const int32_t rows = p.rows.load(std::memory_order_acquire);
  if (rows == Planned::kDone || p.scan.count == 1) return rows;
  return rows * f.components[static_cast<size_t>(ci)].v;
}

// Waits until every scan `p` comes after has finished block row `row` (and
// those above) of frame component `ci`; false when a scan failed meanwhile.
bool WaitFor(const Planned& p, int ci, int32_t row, const FrameState& f) {
  if (f.failed.load(std::memory_order_relaxed)) return false;
  for (const Planned* before : p.after) {
    bool covers = false;
    for (int i = 0; i < before->scan.count; ++i) covers = covers || before->scan.component[i] == ci;
    if (!covers) continue;
    for (;;) {
      const int32_t seen = before->rows.load(std::memory_order_acquire);
      if (RowsDone(*before, ci, f) > row) break;
      if (f.failed.load(std::memory_order_relaxed)) return false;
      before->rows.wait(seen, std::memory_order_acquire);
    }
  }
  return true;
}

// Decodes one scan into the frame's store.
class ScanDecoder {
 public:
  ScanDecoder(Planned& plan, FrameState& frame) : plan_(plan), f_(frame) {
    bits_.p = plan.data;
    restartsToGo_ = plan.restartInterval;
  }
  // `end`: the file's end.
  bool Run(const uint8_t* end);

 private:
  bool Restart() {
    bits_.buffer = 0;
    bits_.count = 0;
    if (bits_.marker == 0 && !bits_.NextMarker()) return false;
    if (bits_.marker != JPEG_RST0 + nextRestart_) return false;  // the codec resyncs: data lost
    bits_.marker = 0;
    nextRestart_ = (nextRestart_ + 1) & 7;
    for (int& dc : lastDc_) dc = 0;
    eobRun_ = 0;
    restartsToGo_ = plan_.restartInterval;
    return true;
  }
  void Publish(int32_t rows) {
    plan_.rows.store(rows, std::memory_order_release);
    plan_.rows.notify_all();
  }
  template <typename Block>
  bool EachBlock(Block&& block);
  bool DcFirst(int i, JCOEF* kept);
  bool DcRefine(JCOEF* kept);
  bool AcFirst(const int* keptIndex, JCOEF* kept, uint64_t* nonzero);
  bool AcRefine(const int* keptIndex, JCOEF* kept, uint64_t* nonzero);

  Planned& plan_;
  FrameState& f_;
  BitReader bits_;
  unsigned restartsToGo_ = 0;
  int nextRestart_ = 0;
  unsigned eobRun_ = 0;
  int lastDc_[MAX_COMPS_IN_SCAN] = {};
};

template <typename Block>
bool ScanDecoder::EachBlock(Block&& block) {
  const Scan& s = plan_.scan;
  const bool restarts = plan_.restartInterval != 0;
  if (s.count == 1) {
    // One component: an MCU is one block of it, row by row.
    const int ci = s.component[0];
    const Component& c = f_.components[static_cast<size_t>(ci)];
    for (int32_t y = 0; y < c.high; ++y) {
      if (!WaitFor(plan_, ci, y, f_)) return false;
      for (int32_t x = 0; x < c.wide; ++x) {
        if (restarts && restartsToGo_ == 0 && !Restart()) return false;
        if (!block(0, x, y)) return false;
        if (restarts) --restartsToGo_;
      }
      Publish(y + 1);
    }
  } else {
    for (int32_t my = 0; my < f_.mcusHigh; ++my) {
      for (int i = 0; i < s.count; ++i) {
        const int ci = s.component[i];
        const int v = f_.components[static_cast<size_t>(ci)].v;
        if (!WaitFor(plan_, ci, my * v + v - 1, f_)) return false;
      }
      for (int32_t mx = 0; mx < f_.mcusWide; ++mx) {
        if (restarts && restartsToGo_ == 0 && !Restart()) return false;
        for (int i = 0; i < s.count; ++i) {
          const Component& c = f_.components[static_cast<size_t>(s.component[i])];
          for (int by = 0; by < c.v; ++by) {
            for (int bx = 0; bx < c.h; ++bx) {
              if (!block(i, mx * c.h + bx, my * c.v + by)) return false;
            }
          }
        }
        if (restarts) --restartsToGo_;
      }
      Publish(my + 1);
    }
  }
  return !bits_.ended;
}

bool ScanDecoder::DcFirst(int i, JCOEF* kept) {
  const Scan& s = plan_.scan;
  BitReader b = bits_;
  int size = 0;
  if (!b.Symbol(*plan_.dc[i], size)) return false;
  int32_t diff = 0;
  if (size != 0) {
    uint32_t extra = 0;
    if (!b.Take(size, extra)) return false;
    diff = Extend(extra, size);
  }
  int& last = lastDc_[i];
  // The codec stops at a sum past the int range.
  if ((last >= 0 && diff > INT_MAX - last) || (last < 0 && diff < INT_MIN - last)) return false;
  last += diff;
  kept[0] = static_cast<JCOEF>(static_cast<int32_t>(static_cast<uint32_t>(last) << s.al));
  bits_ = b;
  return true;
}

bool ScanDecoder::DcRefine(JCOEF* kept) {
  const Scan& s = plan_.scan;
  BitReader b = bits_;
  uint32_t bit = 0;
  if (!b.Take(1, bit)) return false;
  if (bit != 0) kept[0] = static_cast<JCOEF>(kept[0] | (1 << s.al));
  bits_ = b;
  return true;
}

// The masks of which coefficients are not zero are in zigzag order, so
// that a band is a run of bits; a position past the end (a damaged run) is
// the last coefficient, as in the codec.
inline uint64_t ZigzagBit(int k) {
  return uint64_t{1} << std::min(k, DCTSIZE2 - 1);
}

// Bits `from` to `to` (inclusive, in 0..63; none when from > to).
inline uint64_t Band(int from, int to) {
  if (from > to) return 0;
  const uint64_t upTo = to >= 63 ? ~uint64_t{0} : (uint64_t{1} << (to + 1)) - 1;
  return upTo & (~uint64_t{0} << from);
}

bool ScanDecoder::AcFirst(const int* keptIndex, JCOEF* kept, uint64_t* nonzero) {
  const Scan& s = plan_.scan;
  if (eobRun_ > 0) {
    --eobRun_;
    return true;
  }
  BitReader b = bits_;
  uint64_t nz = *nonzero;
  const Table& t = *plan_.ac;
  for (int k = s.ss; k <= s.se; ++k) {
    if (b.count < 32) b.Fill();
    // Most codes with their extra bits at once (not an end of band, whose
    // run has bits of its own here).
    const uint32_t e = t.fast[b.buffer >> (64 - kLook)];
    if (e != 0 && (e & 0x80) == 0 && static_cast<int>(e & 31) <= b.count && !b.ended) {
      b.buffer <<= (e & 31);
      b.count -= static_cast<int>(e & 31);
      k += static_cast<int>((e >> 8) & 15);
      const auto v = static_cast<int32_t>(static_cast<int16_t>(e >> 16));
      if (v == 0) continue;  // sixteen zeros
      const auto value = static_cast<JCOEF>(static_cast<int32_t>(static_cast<uint32_t>(v) << s.al));
      if (keptIndex[k] >= 0) kept[keptIndex[k]] = value;
      nz = value != 0 ? nz | ZigzagBit(k) : nz & ~ZigzagBit(k);
      continue;
    }
    int symbol = 0;
    if (!b.Symbol(t, symbol)) return false;
    int run = symbol >> 4;
    const int size = symbol & 15;
    if (size != 0) {
      k += run;
      uint32_t extra = 0;
      if (!b.Take(size, extra)) return false;
      const auto value = static_cast<JCOEF>(
          static_cast<int32_t>(static_cast<uint32_t>(Extend(extra, size)) << s.al));
      if (keptIndex[k] >= 0) kept[keptIndex[k]] = value;
      nz = value != 0 ? nz | ZigzagBit(k) : nz & ~ZigzagBit(k);
    } else if (run == 15) {
      k += 15;
    } else {
      eobRun_ = 1u << run;
      if (run != 0) {
        uint32_t extra = 0;
        if (!b.Take(run, extra)) return false;
        eobRun_ += extra;
      }
      --eobRun_;
      break;
    }
  }
  bits_ = b;
  *nonzero = nz;
  return true;
}

bool ScanDecoder::AcRefine(const int* keptIndex, JCOEF* kept, uint64_t* nonzero) {
  const Scan& s = plan_.scan;
  BitReader b = bits_;
  uint64_t nz = *nonzero;
  const int p1 = 1 << s.al;
  const int m1 = -p1;
  // A correction bit for each coefficient already not zero among `bits`, in
  // order: its magnitude gains this bit (kept or not, the bit is read; zero
  // it never becomes).
  const auto correct = [&](uint64_t bits) {
    while (bits != 0) {
      const int k = __builtin_ctzll(bits);
      bits &= bits - 1;
      uint32_t bit = 0;
      if (!b.Take(1, bit)) return false;
      const int at = keptIndex[k];
      if (bit != 0 && at >= 0 && (kept[at] & p1) == 0)
        kept[at] = static_cast<JCOEF>(kept[at] >= 0 ? kept[at] + p1 : kept[at] + m1);
    }
    return true;
  };
  const Table& t = *plan_.ac;
  int k = s.ss;
  if (eobRun_ == 0) {
    for (; k <= s.se; ++k) {
      int symbol = 0;
      if (!b.Symbol(t, symbol)) return false;
      int run = symbol >> 4;
      int size = symbol & 15;
      int value = 0;
      if (size != 0) {
        if (size != 1) return false;  // the codec warns of a bad code
        uint32_t sign = 0;
        if (!b.Take(1, sign)) return false;
        value = sign != 0 ? p1 : m1;
      } else if (run != 15) {
        eobRun_ = 1u << run;
        if (run != 0) {
          uint32_t extra = 0;
          if (!b.Take(run, extra)) return false;
          eobRun_ += extra;
        }
        break;
      }
      // Over the coefficients already not zero (a correction bit each) and
      // `run` zeros, to the next zero: where a new coefficient goes, or past
      // the band.
      uint64_t zeros = ~nz & Band(k, s.se);
      for (; run > 0 && zeros != 0; --run) zeros &= zeros - 1;
      const int target = zeros != 0 ? __builtin_ctzll(zeros) : s.se + 1;
      if (!correct(nz & Band(k, target - 1))) return false;
      k = target;
      if (value != 0) {
        if (keptIndex[k] >= 0) kept[keptIndex[k]] = static_cast<JCOEF>(value);
        nz |= ZigzagBit(k);
      }
    }
  }
  if (eobRun_ > 0) {
    if (!correct(nz & Band(k, s.se))) return false;
    --eobRun_;
  }
  bits_ = b;
  *nonzero = nz;
  return true;
}

bool ScanDecoder::Run(const uint8_t* end) {
  bits_.end = end;
  const Scan& s = plan_.scan;
  BlockStore& store = *f_.store;
  const auto kept = [&](int i, int32_t x, int32_t y) { return store.Block(s.component[i], x, y); };
  if (s.ss == 0) {
    if (s.ah == 0)
      return EachBlock([&](int i, int32_t x, int32_t y) { return DcFirst(i, kept(i, x, y)); });
    return EachBlock([&](int i, int32_t x, int32_t y) { return DcRefine(kept(i, x, y)); });
  }
  const int ci = s.component[0];
  const int* keptIndex = f_.components[static_cast<size_t>(ci)].kept;
  std::vector<uint64_t>& nonzero = f_.nonzero[static_cast<size_t>(ci)];
  const auto wide = static_cast<size_t>(store.extent(ci).wide);
  const auto mask = [&](int32_t x, int32_t y) {
    return &nonzero[static_cast<size_t>(y) * wide + static_cast<size_t>(x)];
  };
  if (s.ah == 0)
    return EachBlock(
        [&](int i, int32_t x, int32_t y) { return AcFirst(keptIndex, kept(i, x, y), mask(x, y)); });
  return EachBlock(
      [&](int i, int32_t x, int32_t y) { return AcRefine(keptIndex, kept(i, x, y), mask(x, y)); });
}

// The file's markers and scans: the scans found and checked as the codec
// checks them, then read, several at a time where there are threads (a scan
// decodes a row once the scans before it of the same coefficients have).
class Reader {
 public:
  Reader(j_decompress_ptr cinfo, ByteSpan file, BlockStore& store)
      : cinfo_(cinfo), begin_(file.data()), end_(file.data() + file.size()) {
    f_.store = &store;
  }

  // `threads`: at most this many scans at the same time.
  bool Run(size_t scanStart, int32_t threads);

 private:
  bool ReadSos(Scan& s);
  bool ReadDht(const uint8_t* segment, size_t length);
  bool StartScan(const Scan& s, Planned& plan);
  bool SkipScan();
  bool Smooths() const;
  bool ReadScans(int32_t threads);

  j_decompress_ptr cinfo_;
  const uint8_t* begin_;
  const uint8_t* end_;
  FrameState f_;
  // Where the markers are read.
  BitReader bits_;
  unsigned restartInterval_ = 0;
  // The file's Huffman tables as they stand, and the decoding tables built
  // from them (again after each new definition).
  JHUFF_TBL huffman_[2][NUM_HUFF_TBLS] = {};
  bool defined_[2][NUM_HUFF_TBLS] = {};
  std::shared_ptr<const Table> tables_[2][NUM_HUFF_TBLS];
  std::vector<std::unique_ptr<Planned>> plans_;
  int scans_ = 0;
};

bool Reader::ReadSos(Scan& s) {
  // bits_.p stands after the marker.
  if (end_ - bits_.p < 3) return false;
  const size_t length = static_cast<size_t>(bits_.p[0] << 8 | bits_.p[1]);
  const int n = bits_.p[2];
  if (length != static_cast<size_t>(n) * 2 + 6 || n < 1 || n > MAX_COMPS_IN_SCAN ||
      static_cast<size_t>(end_ - bits_.p) < length)
    return false;
  const uint8_t* q = bits_.p + 3;
  s.count = n;
  for (int i = 0; i < n; ++i, q += 2) {
    int found = -1;
    for (size_t ci = 0; ci < f_.components.size(); ++ci) {
      if (f_.components[ci].id == q[0]) {
        found = static_cast<int>(ci);
        break;
      }
    }
    // The codec takes a component only at or after its own place in the
    // frame, once a scan.
    if (found < i) return false;
    for (int pi = 0; pi < i; ++pi) {
      if (s.component[pi] == found) return false;
    }
    s.component[i] = found;
    s.dcTable[i] = q[1] >> 4;
    s.acTable[i] = q[1] & 15;
  }
  s.ss = q[0];
  s.se = q[1];
  s.ah = q[2] >> 4;
  s.al = q[2] & 15;
  bits_.p += length;
  return true;
}

bool Reader::ReadDht(const uint8_t* q, size_t length) {
  while (length > 16) {
    const int index = q[0];
    int count = 0;
    JHUFF_TBL t{};
    for (int i = 1; i <= 16; ++i) {
      t.bits[i] = q[i];
      count += q[i];
    }
    q += 17;
    length -= 17;
    if (count > 256 || static_cast<size_t>(count) > length) return false;
    std::memcpy(t.huffval, q, static_cast<size_t>(count));
    q += count;
    length -= static_cast<size_t>(count);
    const int kind = (index & 0x10) != 0 ? 1 : 0;
    const int slot = index & ~0x10;
    if (slot < 0 || slot >= NUM_HUFF_TBLS) return false;
    huffman_[kind][slot] = t;
    defined_[kind][slot] = true;
    tables_[kind][slot] = nullptr;
  }
  return length == 0;
}

// What the codec's progressive decoder checks and records at a scan's start.
bool Reader::StartScan(const Scan& s, Planned& plan) {
  const bool dcBand = s.ss == 0;
  if (dcBand ? s.se != 0 : (s.ss > s.se || s.se >= DCTSIZE2 || s.count != 1)) return false;
  if (s.ah != 0 && s.al != s.ah - 1) return false;
  if (s.al > 13) return false;
  plan.scan = s;
  plan.restartInterval = restartInterval_;
  plan.data = bits_.p;
  plan.read = dcBand || !f_.components[static_cast<size_t>(s.component[0])].dcOnly;
  int blocks = 0;
  for (int i = 0; i < s.count; ++i) {
    Component& c = f_.components[static_cast<size_t>(s.component[i])];
    blocks += c.h * c.v;
    // An AC scan before any DC, or bits out of order: the codec warns of
    // a bogus progression and goes on in its own way.
    if (!dcBand && c.bits[0] < 0) return false;
    for (int k = s.ss; k <= s.se; ++k) {
      if (s.ah != std::max(c.bits[k], 0)) return false;
      c.bits[k] = s.al;
    }
    const int kind = dcBand ? 0 : 1;
    const int slot = dcBand ? s.dcTable[i] : s.acTable[i];
    if (dcBand && s.ah != 0) continue;  // a DC refinement reads no table
    if (slot >= NUM_HUFF_TBLS || !defined_[kind][slot]) return false;
    if (tables_[kind][slot] == nullptr) {
      auto t = std::make_shared<Table>();
      if (!JpegScanDecoder::BuildTable(&huffman_[kind][slot], dcBand, *t)) return false;
      tables_[kind][slot] = std::move(t);
    }
    (dcBand ? plan.dc[i] : plan.ac) = tables_[kind][slot];
  }
  if (s.count > 1 && blocks > D_MAX_BLOCKS_IN_MCU) return false;
  // The scans before it that write the same coefficients of its components.
  for (const std::unique_ptr<Planned>& before : plans_) {
    if (before.get() == &plan || !before->read || (before->scan.ss == 0) != dcBand) continue;
    bool shares = false;
    for (int i = 0; i < before->scan.count; ++i) {
      for (int j = 0; j < s.count; ++j)
        shares = shares || before->scan.component[i] == s.component[j];
    }
    if (shares) plan.after.push_back(before.get());
  }
  return true;
}

// To the scan's end: the next marker that is no restart, unread.
bool Reader::SkipScan() {
  bits_.marker = 0;
  for (;;) {
    if (!bits_.NextMarker()) return false;
    if (bits_.marker < JPEG_RST0 || bits_.marker > JPEG_RST0 + 7) return true;
    bits_.marker = 0;
  }
}

// The codec's test for smoothing the blocks of a progressive picture: the
// DC known for every component and some of the first AC coefficients not
// (yet) complete.
bool Reader::Smooths() const {
  bool useful = false;
  for (size_t ci = 0; ci < f_.components.size(); ++ci) {
    const Component& c = f_.components[ci];
    // A component no scan held (no AC scan comes before a DC one here) has
    // no table latched, and the codec does not smooth.
    if (c.bits[0] < 0) return false;
    const JQUANT_TBL* q = cinfo_->quant_tbl_ptrs[cinfo_->comp_info[ci].quant_tbl_no];
    for (const int pos : kSmoothed) {
      if (q->quantval[pos] == 0) return false;
    }
    for (int k = 1; k < 10; ++k) useful = useful || c.bits[k] != 0;
  }
  return useful;
}

bool Reader::ReadScans(int32_t threads) {
  for (size_t ci = 0; ci < f_.components.size(); ++ci) {
    if (f_.components[ci].dcOnly) continue;
    const BlockStore::Extent& e = f_.store->extent(static_cast<int32_t>(ci));
    f_.nonzero[ci].assign(static_cast<size_t>(e.wide) * static_cast<size_t>(e.high), 0);
  }
  std::atomic<size_t> next{0};
  // The scans are taken in the file's order, so the first one not yet done
  // is always being read, and waits for none.
  const auto body = [&](int32_t) {
    for (size_t i = next++; i < plans_.size(); i = next++) {
      Planned& p = *plans_[i];
      if (p.read && !f_.failed.load(std::memory_order_relaxed)) {
        ScanDecoder d(p, f_);
        if (!d.Run(end_)) f_.failed.store(true);
      }
      p.rows.store(Planned::kDone, std::memory_order_release);
      p.rows.notify_all();
    }
  };
  threads = std::min<int32_t>(threads, static_cast<int32_t>(plans_.size()));
  if (threads > 1) {
    RunTogether(threads, body);
  } else {
    body(0);
  }
  return !f_.failed.load();
}

bool Reader::Run(size_t scanStart, int32_t threads) {
  const int n = cinfo_->num_components;
  if (n < 1 || n > MAX_COMPS_IN_SCAN || static_cast<int>(f_.store->components()) != n) return false;
  int maxH = 1;
  int maxV = 1;
  for (int ci = 0; ci < n; ++ci) {
    maxH = std::max(maxH, cinfo_->comp_info[ci].h_samp_factor);
    maxV = std::max(maxV, cinfo_->comp_info[ci].v_samp_factor);
  }
  f_.components.resize(static_cast<size_t>(n));
  const uint32_t width = cinfo_->image_width;
  const uint32_t height = cinfo_->image_height;
  for (int ci = 0; ci < n; ++ci) {
    const jpeg_component_info& info = cinfo_->comp_info[ci];
    Component& c = f_.components[static_cast<size_t>(ci)];
    c.id = info.component_id;
    c.h = info.h_samp_factor;
    c.v = info.v_samp_factor;
    c.wide = static_cast<int32_t>(
        (uint64_t{width} * static_cast<uint64_t>(c.h) + static_cast<uint64_t>(maxH) * 8 - 1) /
        (static_cast<uint64_t>(maxH) * 8));
    c.high = static_cast<int32_t>(
        (uint64_t{height} * static_cast<uint64_t>(c.v) + static_cast<uint64_t>(maxV) * 8 - 1) /
        (static_cast<uint64_t>(maxV) * 8));
    for (int& b : c.bits) b = -1;
    // A table the frame needs and the file never defined: the codec stops.
    if (info.quant_tbl_no < 0 || info.quant_tbl_no >= NUM_QUANT_TBLS ||
        cinfo_->quant_tbl_ptrs[info.quant_tbl_no] == nullptr)
      return false;
    for (int other = 0; other < ci; ++other) {
      if (f_.components[static_cast<size_t>(other)].id == c.id) return false;
    }
    const BlockStore::Extent& e = f_.store->extent(ci);
    if (c.wide > e.wide || c.high > e.high) return false;
    const BlockStore::Kept kept = f_.store->kept(ci);
    int natural[DCTSIZE2];
    for (int& k : natural) k = -1;
    for (int32_t k = 0; k < kept.count; ++k) natural[kept.positions[k]] = k;
    for (int k = 0; k < DCTSIZE2 + 16; ++k) c.kept[k] = natural[kZigzagToNatural[k]];
    c.dcOnly = kept.count == 1;
  }
  f_.mcusWide = static_cast<int32_t>((uint64_t{width} + static_cast<uint64_t>(maxH) * 8 - 1) /
                                     (static_cast<uint64_t>(maxH) * 8));
  f_.mcusHigh = static_cast<int32_t>((uint64_t{height} + static_cast<uint64_t>(maxV) * 8 - 1) /
                                     (static_cast<uint64_t>(maxV) * 8));
  if (n > 1) {
    for (int ci = 0; ci < n; ++ci) {
      const Component& c = f_.components[static_cast<size_t>(ci)];
      if (f_.mcusWide * c.h > f_.store->extent(ci).wide ||
          f_.mcusHigh * c.v > f_.store->extent(ci).high)
        return false;
    }
  }
  f_.nonzero.resize(static_cast<size_t>(n));
  for (int kind = 0; kind < 2; ++kind) {
    for (int slot = 0; slot < NUM_HUFF_TBLS; ++slot) {
      const JHUFF_TBL* t =
          kind == 0 ? cinfo_->dc_huff_tbl_ptrs[slot] : cinfo_->ac_huff_tbl_ptrs[slot];
      if (t == nullptr) continue;
      huffman_[kind][slot] = *t;
      defined_[kind][slot] = true;
    }
  }
  restartInterval_ = cinfo_->restart_interval;

  // The first scan, as the codec read its header.
  Scan s;
  s.count = cinfo_->comps_in_scan;
  if (s.count < 1 || s.count > MAX_COMPS_IN_SCAN) return false;
  for (int i = 0; i < s.count; ++i) {
    const jpeg_component_info* c = cinfo_->cur_comp_info[i];
    if (c == nullptr || c->component_index < 0 || c->component_index >= n) return false;
    s.component[i] = c->component_index;
    s.dcTable[i] = c->dc_tbl_no;
    s.acTable[i] = c->ac_tbl_no;
  }
  s.ss = cinfo_->Ss;
  s.se = cinfo_->Se;
  s.ah = cinfo_->Ah;
  s.al = cinfo_->Al;
  bits_.p = begin_ + scanStart;
  bits_.end = end_;
  scans_ = 1;
  for (;;) {
    plans_.push_back(std::make_unique<Planned>());
    if (!StartScan(s, *plans_.back()) || !SkipScan()) return false;
    // The markers up to the next scan, or the end.
    for (;;) {
      const int m = bits_.marker;
      bits_.marker = 0;
      if (m >= JPEG_RST0 && m <= JPEG_RST0 + 7) {
        if (!bits_.NextMarker()) return false;
        continue;
      }
      if (m == JPEG_EOI) return !Smooths() && ReadScans(threads);
      if (m == 0xDA) {
        if (++scans_ > kMaxJpegScans || !ReadSos(s)) return false;
        break;
      }
      if (end_ - bits_.p < 2) return false;
      const size_t length = static_cast<size_t>(bits_.p[0] << 8 | bits_.p[1]);
      if (length < 2 || static_cast<size_t>(end_ - bits_.p) < length) return false;
      if (m == 0xC4) {
        if (!ReadDht(bits_.p + 2, length - 2)) return false;
      } else if (m == 0xDD) {
        if (length != 4) return false;
        restartInterval_ = static_cast<unsigned>(bits_.p[2] << 8 | bits_.p[3]);
      } else if (!((m >= JPEG_APP0 && m <= JPEG_APP0 + 15) || m == JPEG_COM)) {
        // A quantisation table redefined between scans, or anything else:
        // left to the codec.
        return false;
      }
      bits_.p += length;
      if (!bits_.NextMarker()) return false;
    }
  }
}

// The markers before the first scan as a sequential frame: see
// ProgressiveFrame::header.
bool SequentialHeader(ByteSpan file, const jpeg_decompress_struct& cinfo,
                      std::vector<uint8_t>& out) {
  out.assign({0xFF, 0xD8});
  size_t at = 2;
  for (;;) {
    if (at + 4 > file.size() || file[at] != 0xFF) return false;
    const int m = file[at + 1];
    if (m == 0xDA) break;
    const size_t length = static_cast<size_t>(file[at + 2] << 8 | file[at + 3]);
    if (length < 2 || at + 2 + length > file.size()) return false;
    const bool copied = (m >= JPEG_APP0 && m <= JPEG_APP0 + 15) || m == JPEG_COM || m == 0xDB;
    if (copied || m == 0xC2) {
      out.push_back(0xFF);
      out.push_back(static_cast<uint8_t>(m == 0xC2 ? 0xC1 : m));
      out.insert(out.end(), file.data() + at + 2, file.data() + at + 2 + length);
    } else if (m != 0xC4 && m != 0xDD) {
      return false;
    }
    at += 2 + length;
  }
  const int n = cinfo.num_components;
  out.insert(out.end(),
             {0xFF, 0xDA, 0x00, static_cast<uint8_t>(6 + 2 * n), static_cast<uint8_t>(n)});
  for (int ci = 0; ci < n; ++ci) {
    out.push_back(static_cast<uint8_t>(cinfo.comp_info[ci].component_id));
    out.push_back(0x00);
  }
  out.insert(out.end(), {0x00, 0x3F, 0x00, 0xFF, 0xD9});
  return true;
}

// The memory the codec's own progressive decode would take for the
// coefficients: a block of 128 bytes for each of its whole MCUs.
uint64_t CodecCoefficientBytes(j_decompress_ptr cinfo) {
  int maxH = 1;
  int maxV = 1;
  for (int ci = 0; ci < cinfo->num_components; ++ci) {
    maxH = std::max(maxH, cinfo->comp_info[ci].h_samp_factor);
    maxV = std::max(maxV, cinfo->comp_info[ci].v_samp_factor);
  }
  uint64_t bytes = 0;
  for (int ci = 0; ci < cinfo->num_components; ++ci) {
    const jpeg_component_info& c = cinfo->comp_info[ci];
    const uint64_t h = static_cast<uint64_t>(c.h_samp_factor);
    const uint64_t v = static_cast<uint64_t>(c.v_samp_factor);
    const uint64_t wide = (uint64_t{cinfo->image_width} * h + maxH * 8 - 1) / (maxH * 8);
    const uint64_t high = (uint64_t{cinfo->image_height} * v + maxV * 8 - 1) / (maxV * 8);
    bytes += (wide + h - 1) / h * h * ((high + v - 1) / v * v) * sizeof(JBLOCK);
  }
  return bytes;
}

}  // namespace

bool ReadProgressive(j_decompress_ptr cinfo, ByteSpan file, int32_t scaleNum,
                     ProgressiveFrame& frame) {
  if (!ProgressiveAgreesWithCodec() || !detail::ReadProgressiveScans(cinfo, file, scaleNum, frame))
    return false;
  ++g_framesRead;
  return true;
}

bool detail::ReadProgressiveScans(j_decompress_ptr cinfo, ByteSpan file, int32_t scaleNum,
                                  ProgressiveFrame& frame) {
#if !defined(LIBJPEG_TURBO_VERSION_NUMBER)
  (void)cinfo, (void)file, (void)scaleNum, (void)frame;
  return false;
#else
  if (!IsTestedCodecRelease(LIBJPEG_TURBO_VERSION_NUMBER)) return false;
  if (!cinfo->progressive_mode || cinfo->arith_code || cinfo->data_precision != 8 ||
      (scaleNum != 1 && scaleNum != 2 && scaleNum != 4) || cinfo->src == nullptr ||
      cinfo->src->next_input_byte < file.data() ||
      cinfo->src->next_input_byte > file.data() + file.size())
    return false;
  // A picture the codec would refuse for its memory is refused by it, as
  // before: the bound is the display's, whatever this reader would take.
  if (CodecCoefficientBytes(cinfo) > static_cast<uint64_t>(kMaxJpegCodecMemoryBytes)) return false;
  // Each component's transform as the codec chooses it at this scale.
  cinfo->scale_num = static_cast<unsigned int>(scaleNum);
  cinfo->scale_denom = 8;
  jpeg_calc_output_dimensions(cinfo);
  const std::vector<BlockStore::Extent> extents = BlockStore::FrameExtents(cinfo);
  if (extents.empty()) return false;
  try {
    frame.store = BlockStore(extents);
    // Several scans at a time on a large file (tests can ask for it on any).
    const int32_t forced = detail::g_jpegThreadsForced;
    const int32_t threads = forced > 0                         ? std::min(forced, DecodeThreads())
                            : file.size() >= kParallelMinBytes ? DecodeThreads()
                                                               : 1;
    Reader reader(cinfo, file, frame.store);
    if (!reader.Run(static_cast<size_t>(cinfo->src->next_input_byte - file.data()), threads))
      return false;
    if (!SequentialHeader(file, *cinfo, frame.header)) return false;
  } catch (const std::bad_alloc&) {
    return false;  // the codec's own decode says what it makes of that
  }
  return true;
#endif
}

bool UseSequentialFrame(j_decompress_ptr cinfo, const ProgressiveFrame& frame) {
  jpeg_abort_decompress(cinfo);
  jpeg_mem_src(cinfo, frame.header.data(), static_cast<unsigned long>(frame.header.size()));
  return jpeg_read_header(cinfo, TRUE) == JPEG_HEADER_OK;
}

int64_t detail::ProgressiveFramesRead() {
  return g_framesRead;
}

}  // namespace lienzo::rt::picture
