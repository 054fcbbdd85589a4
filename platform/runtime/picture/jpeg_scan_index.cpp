#include "platform/runtime/picture/jpeg_scan_index.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "platform/runtime/picture/decode_pool.h"

namespace lienzo::rt::picture {

namespace {

using Table = JpegScanDecoder::Table;
constexpr int kLook = JpegScanDecoder::kLookBits;
constexpr uint32_t kEnd = 1u << 7;

// What every parser of one scan shares.
struct Scan {
  const JpegScanDecoder* decoder;
  const uint8_t* file;
  const uint8_t* limit;  // the file's end
  int32_t blocks;        // in an MCU
  int32_t components;    // in the scan
  uint32_t interval;     // restart interval in MCUs, 0 for none
  // Kept coefficients (StoredScan): for each block of an MCU, the natural
  // positions of its AC coefficients kept (bit p for position p); whether
  // any are kept at all.
  bool store;
  uint64_t acKept[D_MAX_BLOCKS_IN_MCU];
  size_t storeLimit;  // bytes a parser may keep before it gives up keeping
};

// Why a parser stopped.
enum class Stop { kNone, kBadCode, kRanOut, kIrregular };

// The bit reader: `count` valid bits at the top of `buffer`, the last
// `padding` of them zeros made up once `marker` (the FF of a marker, or null)
// stood in the way; `next` the byte to read next. Held in locals while an
// MCU is decoded, so that it stays in registers.
struct Bits {
  uint64_t buffer = 0;
  int32_t count = 0;
  int32_t padding = 0;
  const uint8_t* next = nullptr;
  const uint8_t* marker = nullptr;
};

// Decodes MCUs one after the other from a given start, as the sequential
// decoder does but storing no coefficient, and records where each begins
// and the DC predictions there.
class Parser {
 public:
  Parser(const Scan& scan, const uint8_t* start) : s_(scan), toGo_(scan.interval) {
    bits_.next = start;
  }

  // Starts just after the first restart marker at or after the start; false
  // when there is none.
  bool StartAfterRestart(const uint8_t* end) {
    for (const uint8_t* p = bits_.next; p + 1 < s_.limit && p < end; ++p) {
      if (p[0] == 0xFF && (p[1] & 0xF8) == 0xD0) {
        bits_.next = p + 2;
        restarts_.push_back({records_.size(), p[1] & 7});
        firstRestart_ = static_cast<int64_t>(records_.size());
        toGo_ = s_.interval;
        return true;
      }
    }
    return false;
  }

  // The bit at which the next MCU (after a restart marker in its way) begins.
  uint64_t Position() const { return Canonical(Raw(bits_)); }

  // Reads the restart marker before the next MCU, when one is due, so that
  // Position() is where that MCU's data begins; false when it is not there.
  bool Prepare() {
    if (stop_ != Stop::kNone) return false;
    return s_.interval == 0 || toGo_ != 0 || Restart();
  }

  // MCUs until `count` are recorded, the next would begin at or past byte
  // `end`, or the parser stops; false when it stopped.
  bool Run(size_t count, const uint8_t* end) {
    while (records_.size() < count && Prepare() && bits_.next < end) {
      if (!Step()) return false;
    }
    return stop_ == Stop::kNone;
  }

  // The same for a parser that started from a guess: a bad code or bytes
  // that are not clean data only show that the guess is still wrong (the
  // true decode, which the chain checks, may never pass there), so it guesses
  // again from the next byte, and the records before are left out.
  void Guess(size_t count, const uint8_t* end) {
    while (!Run(count, end) && stop_ != Stop::kRanOut) {
      const uint8_t* from = s_.file + Position() / 8 + 1;
      while (from < end && from[-1] == 0xFF) ++from;
      if (s_.interval != 0) {
        while (from + 1 < end && !(from[0] == 0xFF && (from[1] & 0xF8) == 0xD0)) ++from;
      }
      // Nowhere left to guess: the stop stands.
      if (from >= end || (s_.interval != 0 && from + 1 >= end)) return;
      guessFrom_ = records_.size();
      stop_ = Stop::kNone;
      bits_ = Bits{};
      bits_.next = from;
      std::fill(dc_, dc_ + MAX_COMPS_IN_SCAN, 0);
      if (s_.interval != 0) StartAfterRestart(end);
    }
  }

  // Records before this one were made from an earlier guess.
  size_t guessFrom() const { return guessFrom_; }

  // One MCU; false when the parser stopped on it (stop() says why) or before
  // it.
  bool Step() {
    if (!Prepare()) return false;
    Record r;
    r.bit = Position();
    std::memcpy(r.dc, dc_, sizeof r.dc);
    records_.push_back(r);
    Bits b = bits_;
    if (keeping_) {
      Keep(b);
    } else {
      DecodeBlocks<false>(b, nullptr);
    }
    bits_ = b;
    if (bits_.padding > bits_.count) Fail(Stop::kRanOut, false);
    if (s_.interval != 0) --toGo_;
    return stop_ == Stop::kNone;
  }

  Stop stop() const { return stop_; }
  // The record of the MCU it stopped on (recorded() when it stopped before
  // recording it).
  size_t failedAt() const { return failedAt_; }
  size_t recorded() const { return dropped_ + records_.size(); }
  uint64_t position(size_t i) const { return records_[i].bit; }
  const int32_t* dc(size_t i) const { return records_[i].dc; }
  const int32_t* dc() const { return dc_; }
  // Records from this one on follow a restart, so their predictions are
  // the file's own; -1 when none does.
  int64_t firstRestart() const { return firstRestart_; }
  struct Mark {
    size_t record;  // the MCU that follows the marker
    int32_t number;
  };
  const std::vector<Mark>& restarts() const { return restarts_; }

  // Room for about what `bytes` of entropy data keep, so that the buffer
  // seldom grows (memory not written is not taken).
  void Reserve(size_t bytes) {
    if (!keeping_ || codedCapacity_ > 0) return;
    codedCapacity_ = std::min(s_.storeLimit, bytes * 3 + (size_t{64} << 10));
    coded_.reset(new uint8_t[codedCapacity_]);
  }

  // Once the index has taken what it needs of them: the records go, and
  // recorded() stays what it was.
  void DropRecords() {
    dropped_ += records_.size();
    records_ = {};
  }

  // Whether every MCU decoded so far has its coefficients kept.
  bool keeping() const { return keeping_; }
  // Hands over what was kept.
  StoredScan::Segment TakeKept() {
    StoredScan::Segment out;
    out.coded = std::move(coded_);
    out.size = codedSize_;
    codedSize_ = 0;
    codedCapacity_ = 0;
    out.at = std::move(at_);
    return out;
  }

 private:
  struct Record {
    uint64_t bit;  // where the MCU begins (Position())
    int32_t dc[MAX_COMPS_IN_SCAN];
  };

  uint64_t Raw(const Bits& b) const {
    // Past the data (made-up bits read), it stands at the marker.
    return static_cast<uint64_t>(b.next - s_.file) << 7 |
           static_cast<uint64_t>(std::max(0, b.count - b.padding));
  }

  // The file's bit where a reader stands: the unread bits are the last of
  // the data bytes before the byte to read next (FF 00 is one data byte).
  uint64_t Canonical(uint64_t raw) const {
    const uint8_t* p = s_.file + (raw >> 7);
    auto bits = static_cast<int32_t>(raw & 127);
    const auto back = [&] { p -= (p[-1] == 0x00 && p - 2 >= s_.file && p[-2] == 0xFF) ? 2 : 1; };
    while (bits >= 8) {
      back();
      bits -= 8;
    }
    if (bits == 0) return 8 * static_cast<uint64_t>(p - s_.file);
    back();
    return 8 * static_cast<uint64_t>(p - s_.file) + static_cast<uint64_t>(8 - bits);
  }

  bool Restart() {
    // Whole bytes unread before the marker would be skipped with a warning.
    if (bits_.count - bits_.padding >= 8) return Fail(Stop::kIrregular, true);
    const uint8_t* at = bits_.marker != nullptr ? bits_.marker : bits_.next;
    if (s_.limit - at < 2 || at[0] != 0xFF || (at[1] & 0xF8) != 0xD0)
      return Fail(Stop::kIrregular, true);
    restarts_.push_back({records_.size(), at[1] & 7});
    if (firstRestart_ < 0) firstRestart_ = static_cast<int64_t>(records_.size());
    bits_ = Bits{};
    bits_.next = at + 2;
    std::fill(dc_, dc_ + MAX_COMPS_IN_SCAN, 0);
    toGo_ = s_.interval;
    return true;
  }

  // Stops the parser on the MCU being decoded, or on the next one when
  // `between` MCUs.
  bool Fail(Stop why, bool between) {
    if (stop_ == Stop::kNone) {
      stop_ = why;
      failedAt_ = between ? records_.size() : records_.size() - 1;
    }
    return false;
  }

  // Byte by byte, as the sequential decoder's slow refill; zeros made up once
  // a marker is in the way.
  [[gnu::noinline]] Bits RefillSlowly(Bits b) {
    b.buffer &= b.count == 0 ? 0 : ~uint64_t{0} << (64 - b.count);
    while (b.count <= 56) {
      if (b.marker != nullptr || b.next >= s_.limit) {
        // The file ending without a marker is cut short, which the
        // sequential decoder reports too.
        if (b.marker == nullptr) Fail(Stop::kRanOut, false);
        b.padding += 64 - b.count;
        b.count = 64;
        break;
      }
      uint32_t c = *b.next++;
      if (c == 0xFF) {
        const uint32_t after = b.next < s_.limit ? *b.next : 0xFF;
        if (after == 0x00) {
          ++b.next;
        } else {
          // A marker (or fill bytes, which are not clean data).
          if (after == 0xFF) Fail(Stop::kIrregular, false);
          b.marker = --b.next;
          continue;
        }
      }
      b.buffer |= uint64_t{c} << (56 - b.count);
      b.count += 8;
    }
    return b;
  }

  // 8 bytes without an FF at once, else the slow way.
  void Refill(Bits& b) {
    if (b.marker == nullptr && s_.limit - b.next >= 8) {
      uint64_t word;
      std::memcpy(&word, b.next, 8);
      word = __builtin_bswap64(word);
      const uint64_t inverted = ~word;
      if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
        b.buffer |= word >> b.count;
        const int32_t taken = (63 - b.count) >> 3;
        b.next += taken;
        b.count += taken * 8;
        return;
      }
    }
    b = RefillSlowly(b);
  }

  // A symbol by the long way (a code longer than the look-up, or extra bits
  // that are).
  int32_t Symbol(const Table& t, Bits& b) {
    uint32_t entry = t.code[b.buffer >> (64 - kLook)];
    if (entry == 0) entry = JpegScanDecoder::LongCode(t, b.buffer);
    const auto n = static_cast<int32_t>(entry >> 8);
    b.buffer <<= n;
    b.count -= n;
    if (n == 17) Fail(Stop::kBadCode, false);
    return static_cast<int32_t>(entry & 0xFF);
  }

  // The kept coefficients of an MCU, after those before: where they begin
  // in `at_`, then for each block its DC (two bytes, as the prediction made
  // it here) and, where ACs are kept, their count and each one's natural
  // position and value (three bytes). Past storeLimit the parser keeps no
  // more (keeping() false), and the caller decodes as before.
  void Keep(Bits& b) {
    constexpr size_t kMostPerBlock = 3 + 3 * (DCTSIZE2 - 1);
    const size_t most = kMostPerBlock * static_cast<size_t>(s_.blocks);
    if (codedSize_ + most > codedCapacity_) {
      if (codedSize_ + most > s_.storeLimit) {
        keeping_ = false;
        coded_.reset();
        at_ = {};
        DecodeBlocks<false>(b, nullptr);
        return;
      }
      const size_t grown = std::max(codedCapacity_ * 2, codedSize_ + most + (size_t{64} << 10));
      std::unique_ptr<uint8_t[]> bigger(new uint8_t[grown]);
      if (codedSize_ > 0) std::memcpy(bigger.get(), coded_.get(), codedSize_);
      coded_ = std::move(bigger);
      codedCapacity_ = grown;
    }
    at_.push_back(static_cast<uint32_t>(codedSize_));
    codedSize_ =
        static_cast<size_t>(DecodeBlocks<true>(b, coded_.get() + codedSize_) - coded_.get());
  }

  // Decodes an MCU's blocks; with `kKeep`, writes what is kept from `out`
  // on (see Keep) and returns where it ended.
  template <bool kKeep>
  uint8_t* DecodeBlocks(Bits& bits, uint8_t* out) {
    // In a local, so that the stores of what is kept (bytes, which may alias
    // anything) leave the bit reader in registers.
    Bits b = bits;
    int32_t predictions[MAX_COMPS_IN_SCAN];
    std::memcpy(predictions, dc_, sizeof predictions);
    const JpegScanDecoder& d = *s_.decoder;
    for (int32_t n = 0; n < s_.blocks; ++n) {
      const Table& dc = d.dcTable(n);
      const Table& ac = d.acTable(n);
      if (b.count < 32) Refill(b);
      int32_t diff;
      const uint32_t first = dc.fast[b.buffer >> (64 - kLook)];
      if (first != 0) {
        b.buffer <<= (first & 31);
        b.count -= static_cast<int32_t>(first & 31);
        diff = static_cast<int16_t>(first >> 16);
      } else {
        const int32_t size = Symbol(dc, b);
        diff = 0;
        if (size != 0) {
          const auto x = static_cast<uint32_t>(b.buffer >> (64 - size));
          b.buffer <<= size;
          b.count -= size;
          diff = x < (1u << (size - 1)) ? static_cast<int32_t>(x) - (1 << size) + 1
                                        : static_cast<int32_t>(x);
        }
      }
      int32_t& last = predictions[d.blockComponent(n)];
      last = static_cast<int32_t>(static_cast<uint32_t>(last) + static_cast<uint32_t>(diff));
      uint64_t mask = 0;
      if constexpr (kKeep) {
        const auto dc16 = static_cast<uint16_t>(static_cast<uint32_t>(last));
        out[0] = static_cast<uint8_t>(dc16);
        out[1] = static_cast<uint8_t>(dc16 >> 8);
        out += 2;
        mask = s_.acKept[n];
      }
      // The block's AC coefficients by zigzag position (past 63, where a
      // damaged block's run can carry one, the last), and which are set:
      // what is kept of them is written after the block, so that the loop
      // stays as short as the one that keeps nothing.
      JCOEF zigzag[DCTSIZE2];
      uint64_t set = 0;
      const auto put = [&](int32_t k, int32_t value) {
        if constexpr (kKeep) {
          const int32_t z = std::min(k, DCTSIZE2 - 1);
          zigzag[z] = static_cast<JCOEF>(value);
          set |= uint64_t{1} << z;
        } else {
          (void)k;
          (void)value;
        }
      };
      for (int32_t k = 1; k < DCTSIZE2; ++k) {
        if (b.count < 32) Refill(b);
        const uint32_t e = ac.fast[b.buffer >> (64 - kLook)];
        if (e != 0) {
          b.buffer <<= (e & 63);
          b.count -= static_cast<int32_t>(e & 31);
          if ((e & kEnd) != 0) break;
          k += static_cast<int32_t>((e >> 8) & 15);
          if (kKeep && mask != 0) put(k, static_cast<int16_t>(e >> 16));
          continue;
        }
        const int32_t sym = Symbol(ac, b);
        const int32_t run = sym >> 4;
        const int32_t size = sym & 15;
        if (size == 0) {
          if (run != 15) break;
          k += 15;
          continue;
        }
        k += run;
        if (kKeep && mask != 0) {
          const auto x = static_cast<uint32_t>(b.buffer >> (64 - size));
          put(k, x < (1u << (size - 1)) ? static_cast<int32_t>(x) - (1 << size) + 1
                                        : static_cast<int32_t>(x));
        }
        b.buffer <<= size;
        b.count -= size;
      }
      if (kKeep && mask != 0) {
        uint8_t* count = out++;
        for (uint64_t m = set & mask; m != 0; m &= m - 1) {
          const int z = __builtin_ctzll(m);
          const auto v16 = static_cast<uint16_t>(zigzag[z]);
          if (v16 == 0) continue;
          out[0] = static_cast<uint8_t>(z);
          out[1] = static_cast<uint8_t>(v16);
          out[2] = static_cast<uint8_t>(v16 >> 8);
          out += 3;
        }
        *count = static_cast<uint8_t>((out - count - 1) / 3);
      }
    }
    bits = b;
    std::memcpy(dc_, predictions, sizeof predictions);
    return out;
  }

  Scan s_;
  Bits bits_;
  int32_t dc_[MAX_COMPS_IN_SCAN] = {};
  uint32_t toGo_;
  Stop stop_ = Stop::kNone;
  size_t failedAt_ = 0;
  std::vector<Record> records_;
  size_t dropped_ = 0;
  std::vector<Mark> restarts_;
  int64_t firstRestart_ = -1;
  size_t guessFrom_ = 0;
  // What Keep keeps.
  bool keeping_ = s_.store;
  std::unique_ptr<uint8_t[]> coded_;
  size_t codedSize_ = 0;
  size_t codedCapacity_ = 0;
  std::vector<uint32_t> at_;
};

// The decode known to be right so far: one parser's records from `first`
// on are MCUs `global` on, their predictions shifted by `shift` until the
// parser's first restart.
struct Chain {
  Parser* parser;
  size_t first;
  uint64_t global;
  int32_t shift[MAX_COMPS_IN_SCAN];
};

}  // namespace

bool IndexScan(const JpegScanDecoder& decoder, j_decompress_ptr cinfo, ByteSpan file,
               size_t dataStart, const ScanPlan& plan, ScanIndex& index) {
  const int32_t workers = std::max(1, plan.workers);
  const size_t keepBytes = plan.keepBytes;
  Scan scan{&decoder,
            file.data(),
            file.data() + file.size(),
            cinfo->blocks_in_MCU,
            cinfo->comps_in_scan,
            cinfo->restart_interval,
            keepBytes > 0,
            {},
            0};
  const uint64_t perRow = cinfo->MCUs_per_row;
  const uint64_t total = perRow * cinfo->MCU_rows_in_scan;
  index.stored = StoredScan();
  if (dataStart >= file.size() || total == 0) return false;
  if (scan.store) {
    scan.store = BlockStore::AcKept(cinfo, scan.acKept);
    // The parsers test zigzag positions.
    for (int32_t b = 0; b < scan.blocks && scan.store; ++b) {
      uint64_t zigzag = 0;
      for (int32_t k = 1; k < DCTSIZE2; ++k) {
        if (((scan.acKept[b] >> kNaturalOf[k]) & 1) != 0) zigzag |= uint64_t{1} << k;
      }
      scan.acKept[b] = zigzag;
    }
    // The places kept are 32 bits.
    scan.storeLimit =
        std::min<size_t>(keepBytes / static_cast<size_t>(std::max(1, workers)), UINT32_MAX);
  }
  std::vector<StoredScan::Piece> pieces;

  // Segments of about equal bytes (more than the workers where
  // plan.segmentBytes asks), decoded a wave of `workers` at a time.
  const size_t length = file.size() - dataStart;
  size_t segments = static_cast<size_t>(workers);
  if (plan.segmentBytes > 0)
    segments = std::max(segments, (length + plan.segmentBytes - 1) / plan.segmentBytes);
  segments = std::max<size_t>(1, std::min(segments, length));
  std::vector<size_t> starts;
  for (size_t k = 0; k < segments; ++k) starts.push_back(dataStart + length * k / segments);
  const size_t count = starts.size();
  std::vector<Parser> parsers;
  parsers.reserve(count);
  const auto endOf = [&](size_t k) { return k + 1 < count ? starts[k + 1] : file.size(); };
  const auto endBit = [&](size_t k) { return 8 * static_cast<uint64_t>(endOf(k)); };
  // A parser reads a little past its segment's end (the MCU it is in, and
  // the bit reader's look-ahead); so does the chain, into the next wave.
  constexpr size_t kReadPast = size_t{64} << 10;

  index.rows.assign(cinfo->MCU_rows_in_scan, {});
  index.syncBits.clear();
  Chain chain{nullptr, 0, 0, {}};
  // Takes the chain's records up to `end` (exclusive) into the index,
  // checking restart markers where they must be.
  size_t markAt = 0;
  const auto take = [&](size_t end) {
    Parser& p = *chain.parser;
    if (scan.store && end > chain.first && chain.global < total) {
      StoredScan::Piece piece;
      piece.global = chain.global;
      piece.count = std::min<uint64_t>(end - chain.first, total - chain.global);
      piece.segment = static_cast<size_t>(chain.parser - parsers.data());
      piece.first = chain.first;
      piece.ownFrom = p.firstRestart();
      std::memcpy(piece.shift, chain.shift, sizeof piece.shift);
      pieces.push_back(piece);
    }
    const std::vector<Parser::Mark>& marks = p.restarts();
    while (markAt < marks.size() && marks[markAt].record < chain.first) ++markAt;
    for (size_t i = chain.first; i < end; ++i) {
      const uint64_t m = chain.global + (i - chain.first);
      if (m >= total) return true;
      const bool atMark = markAt < marks.size() && marks[markAt].record == i;
      const bool wanted = scan.interval != 0 && m > 0 && m % scan.interval == 0;
      if (atMark != wanted) return false;
      if (atMark) {
        if (marks[markAt].number != static_cast<int32_t>(((m / scan.interval) - 1) & 7))
          return false;
        ++markAt;
      }
      if (m % perRow != 0) continue;
      ScanIndex::Row& row = index.rows[m / perRow];
      row.bit = p.position(i);
      const bool own = p.firstRestart() >= 0 && i >= static_cast<size_t>(p.firstRestart());
      for (int32_t c = 0; c < scan.components; ++c)
        row.dc[c] = static_cast<int32_t>(static_cast<uint32_t>(p.dc(i)[c]) +
                                         (own ? 0u : static_cast<uint32_t>(chain.shift[c])));
    }
    return true;
  };
  // Whether the chain's parser reached MCU `total` without stopping first.
  const auto complete = [&](const Parser& p, size_t first, uint64_t global) {
    if (p.stop() == Stop::kNone) return global + (p.recorded() - first) >= total;
    // Stopped: fine only past the last MCU.
    return p.failedAt() >= first && global + (p.failedAt() - first) >= total;
  };

  for (size_t w0 = 0; w0 < count; w0 += static_cast<size_t>(workers)) {
    const size_t w1 = std::min(count, w0 + static_cast<size_t>(workers));
    if (plan.bytes != nullptr &&
        !plan.bytes->Ensure(w0 == 0 ? dataStart : starts[w0] - 1,
                            std::min(file.size(), endOf(w1 - 1) + kReadPast)))
      return false;
    // None starts inside an FF 00 pair: moved past the FF bytes before it.
    for (size_t k = std::max<size_t>(w0, 1); k < w1; ++k) {
      while (starts[k] < endOf(k) && file[starts[k] - 1] == 0xFF) ++starts[k];
    }
    for (size_t k = w0; k < w1; ++k) parsers.emplace_back(scan, file.data() + starts[k]);
    if (w0 == 0) chain.parser = &parsers[0];

    // A worker that runs out of memory fails the index (the bodies must not
    // throw); the file is then decoded on one core.
    std::atomic<bool> outOfMemory = false;
    RunTogether(static_cast<int32_t>(w1 - w0), [&](int32_t w) {
      const size_t k = w0 + static_cast<size_t>(w);
      Parser& p = parsers[k];
      const uint8_t* end = file.data() + endOf(k);
      if (k > 0 && scan.interval != 0 && !p.StartAfterRestart(end)) return;
      try {
        // The first parser starts where the data does, at MCU 0; each runs
        // to about the end of its segment (the next MCU would begin in the
        // next).
        p.Reserve(static_cast<size_t>(end - (file.data() + starts[k])));
        if (k == 0) {
          p.Run(total, end);
        } else {
          p.Guess(total, end);
        }
      } catch (const std::bad_alloc&) {
        outOfMemory = true;
      }
    });
    if (outOfMemory) return false;

    for (size_t k = std::max<size_t>(w0, 1); k < w1; ++k) {
      Parser& next = parsers[k];
      size_t j = 0;
      bool synced = false;
      // The chain runs on into segment k until it stands where one of the
      // segment's MCUs begins.
      for (;;) {
        Parser& p = *chain.parser;
        if (chain.global + (p.recorded() - chain.first) >= total || !p.Prepare()) break;
        const uint64_t at = p.Position();
        while (j < next.recorded() && next.position(j) < at) ++j;
        if (j < next.recorded() && next.position(j) == at) {
          synced = true;
          break;
        }
        if (at >= endBit(k) || !p.Step()) break;
      }
      Parser& p = *chain.parser;
      const uint64_t global = chain.global + (p.recorded() - chain.first);
      if (!synced) {
        if (p.stop() != Stop::kNone && !complete(p, chain.first, chain.global)) return false;
        index.syncBits.push_back(-1);
        next.DropRecords();
        continue;
      }
      // Where the segment's parser had to guess again, so does the truth fail
      // (a bad code, bytes that are not clean data).
      if (j < next.guessFrom() && global + (next.guessFrom() - j) <= total) return false;
      index.syncBits.push_back(static_cast<int64_t>(next.position(j) - 8 * starts[k]));
      if (!take(p.recorded())) return false;
      Chain joined{&next, j, global, {}};
      const bool own = next.firstRestart() >= 0 && j >= static_cast<size_t>(next.firstRestart());
      // The predictions where they meet: the chain's (the file's own after
      // its first restart) against the segment's.
      const bool chainOwn = p.firstRestart() >= 0;
      for (int32_t c = 0; c < scan.components; ++c) {
        const uint32_t truth = static_cast<uint32_t>(p.dc()[c]) +
                               (chainOwn ? 0u : static_cast<uint32_t>(chain.shift[c]));
        joined.shift[c] =
            own ? 0 : static_cast<int32_t>(truth - static_cast<uint32_t>(next.dc(j)[c]));
      }
      chain = joined;
      markAt = 0;
      p.DropRecords();
    }
    // What the chain is past is no longer read: its records are taken, and
    // the bytes before it go back (the header stays for the bands).
    if (plan.bytes != nullptr) {
      const size_t at = static_cast<size_t>(chain.parser->Position() / 8);
      if (at > dataStart + 64) plan.bytes->Release(dataStart, at - 64);
    }
  }
  // The last part, run on to the end of the scan.
  Parser& p = *chain.parser;
  while (chain.global + (p.recorded() - chain.first) < total && p.Step()) {
  }
  if (!complete(p, chain.first, chain.global)) return false;
  if (!take(p.recorded())) return false;
  if (!scan.store) return true;
  // Kept only if every piece's parser kept all it decoded.
  for (const StoredScan::Piece& piece : pieces) {
    if (!parsers[piece.segment].keeping()) return true;
  }
  StoredScan& stored = index.stored;
  stored.segments_.resize(count);
  for (const StoredScan::Piece& piece : pieces) {
    StoredScan::Segment& segment = stored.segments_[piece.segment];
    if (segment.at.empty()) segment = parsers[piece.segment].TakeKept();
  }
  stored.pieces_ = std::move(pieces);
  stored.perRow_ = static_cast<uint32_t>(perRow);
  stored.total_ = total;
  stored.blocks_ = scan.blocks;
  BlockStore::AcKept(cinfo, stored.acKept_);
  for (int32_t b = 0; b < scan.blocks; ++b) {
    stored.blockComponent_[b] = decoder.blockComponent(b);
  }
  return true;
}

size_t StoredScan::bytes() const {
  size_t n = pieces_.size() * sizeof(Piece);
  for (const Segment& s : segments_) n += s.size + s.at.size() * sizeof(uint32_t);
  return n;
}

bool StoredScan::Serves(j_decompress_ptr cinfo) const {
  uint64_t masks[D_MAX_BLOCKS_IN_MCU];
  if (empty() || cinfo->MCUs_per_row != perRow_ ||
      uint64_t{cinfo->MCUs_per_row} * cinfo->MCU_rows_in_scan != total_ ||
      cinfo->blocks_in_MCU != blocks_ || !BlockStore::AcKept(cinfo, masks))
    return false;
  for (int32_t b = 0; b < blocks_; ++b) {
    if (masks[b] != acKept_[b] || cinfo->MCU_membership[b] != blockComponent_[b]) return false;
  }
  return true;
}

void StoredScan::Fill(uint32_t mcu, JBLOCKROW* blocks) const {
  if (mcu >= total_) return;
  // The last piece that begins at or before the MCU.
  const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), uint64_t{mcu},
                                      [](uint64_t m, const Piece& p) { return m < p.global; });
  if (after == pieces_.begin()) return;
  const Piece& piece = *(after - 1);
  if (mcu - piece.global >= piece.count) return;
  const size_t i = piece.first + static_cast<size_t>(mcu - piece.global);
  const Segment& segment = segments_[piece.segment];
  const bool own = piece.ownFrom >= 0 && i >= static_cast<size_t>(piece.ownFrom);
  const uint8_t* in = segment.coded.get() + segment.at[i];
  for (int32_t b = 0; b < blocks_; ++b) {
    JCOEF* out = blocks[b][0];
    const uint32_t dc = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8;
    const uint32_t shift = own ? 0u : static_cast<uint32_t>(piece.shift[blockComponent_[b]]);
    out[0] = static_cast<JCOEF>(static_cast<int16_t>(static_cast<uint16_t>(dc + shift)));
    in += 2;
    if (acKept_[b] == 0) continue;
    const int32_t n = *in++;
    for (int32_t k = 0; k < n; ++k, in += 3) {
      out[kNaturalOf[in[0]]] = static_cast<JCOEF>(
          static_cast<int16_t>(static_cast<uint16_t>(in[1] | static_cast<uint32_t>(in[2]) << 8)));
    }
  }
}

}  // namespace lienzo::rt::picture
