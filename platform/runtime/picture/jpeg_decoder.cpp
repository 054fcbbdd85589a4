#include "platform/runtime/picture/jpeg_decoder.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <utility>

#if !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "platform/core/error.h"
#include "platform/runtime/picture/colour_profile.h"
#include "platform/runtime/picture/decode_pool.h"
#include "platform/runtime/picture/exif_orientation.h"
#include "platform/runtime/picture/jpeg_bands.h"
#include "platform/runtime/picture/jpeg_block_store.h"
#include "platform/runtime/picture/jpeg_codec.h"
#include "platform/runtime/picture/jpeg_progressive_reader.h"
#include "platform/runtime/picture/jpeg_reduced_idct.h"
#include "platform/runtime/picture/jpeg_scan_decoder.h"
#include "platform/runtime/picture/jpeg_scan_index.h"
#include "platform/runtime/picture/picture_bounds.h"

namespace lienzo::rt::picture {

bool SniffJpeg(ByteSpan data) {
  return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

namespace {

// The scan and codec memory bounds are the display's (picture_bounds.h).
constexpr int kMaxScans = kMaxJpegScans;
constexpr long kMaxCodecMemoryBytes = kMaxJpegCodecMemoryBytes;

// The file read a piece at a time into a buffer of this size (the codec asks
// for more each time it has used up what it was given).
constexpr size_t kSourceBufferBytes = size_t{64} << 10;

void OnProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) OnError(cinfo);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<FileSource*>(cinfo->src);
  static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
  const size_t got = src->input->Read(src->buffer.data(), src->buffer.size());
  if (got == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->pub.next_input_byte = kEnd;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  src->pub.next_input_byte = src->buffer.data();
  src->pub.bytes_in_buffer = got;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  if (count <= 0) return;
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    FillInput(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

// `read`: the file's first bytes, already taken from `input`.
void UseFileSource(JpegState& s, CodecInput& input, ByteSpan read) {
  FileSource& f = s.file;
  f.input = &input;
  f.buffer.resize(std::max(kSourceBufferBytes, read.size()));
  if (!read.empty()) std::memcpy(f.buffer.data(), read.data(), read.size());
  f.pub.init_source = InitSource;
  f.pub.fill_input_buffer = FillInput;
  f.pub.skip_input_data = SkipInput;
  f.pub.resync_to_restart = jpeg_resync_to_restart;
  f.pub.term_source = TermSource;
  f.pub.next_input_byte = f.buffer.data();
  f.pub.bytes_in_buffer = read.size();
  s.cinfo.src = &f.pub;
}

// The smallest of libjpeg's fast scales (1/8, 1/4, 1/2), in eighths, whose
// result (w x h as stored, shown after the turn of `orientation`) keeps at
// least kShrinkMargin decoded pixels per shown pixel along each side; 8 (no
// scaling) when none does. The margin keeps the final area average close to
// that of the full picture: a 1/8 decode is each 8 x 8 block's mean, exact
// inside the block, so what differs is where a shown pixel's edge cuts a
// block. The other eighths are left out: their inverse transforms (7 x 7, and
// 14 x 14 for subsampled colour) have no vector code in libjpeg-turbo and cost
// more than the full-size decode they were meant to save (7/8 of a 24 MP
// photograph: 46 % of the show in those two transforms alone).
int32_t ScaleEighths(int64_t w, int64_t h, ShownSize shown, const gdi::Orientation& orientation) {
  if (!shown.known()) return 8;
  const bool swap = orientation.SwapsSides();
  const int64_t tw = swap ? shown.height : shown.width;
  const int64_t th = swap ? shown.width : shown.height;
  for (int32_t m = 1; m < 8; m *= 2) {
    const int64_t sw = (w * m + 7) / 8;
    const int64_t sh = (h * m + 7) / 8;
    if (sw * kShrinkMarginDenominator >= tw * kShrinkMarginNumerator &&
        sh * kShrinkMarginDenominator >= th * kShrinkMarginNumerator)
      return m;
  }
  return 8;
}

// An ICC profile is stored split over APP2 markers, each "ICC_PROFILE\0", its
// number from 1 and the count, then its piece. The pieces joined in their
// order, or empty when one is missing, repeated or out of range: a profile
// that does not add up is shown as if there were none.
std::vector<uint8_t> IccProfile(jpeg_saved_marker_ptr markers) {
  static constexpr char kTag[12] = "ICC_PROFILE";  // with its NUL
  std::vector<const jpeg_marker_struct*> pieces;
  int count = 0;
  for (jpeg_saved_marker_ptr m = markers; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 2 || m->data_length < 14 ||
        std::memcmp(m->data, kTag, sizeof kTag) != 0)
      continue;
    const int number = m->data[12];
    if (count == 0) {
      count = m->data[13];
      if (count == 0) return {};
      pieces.assign(static_cast<size_t>(count), nullptr);
    }
    if (m->data[13] != count || number < 1 || number > count) return {};
    if (pieces[static_cast<size_t>(number - 1)] != nullptr) return {};
    pieces[static_cast<size_t>(number - 1)] = m;
  }
  std::vector<uint8_t> profile;
  for (const jpeg_marker_struct* m : pieces) {
    if (m == nullptr) return {};
    profile.insert(profile.end(), m->data + 14, m->data + m->data_length);
  }
  return profile;
}

// The transform for the decoded samples from the file's profile, or null.
// CMYK is taken as Adobe stores it (255 - ink), with or without its marker,
// as browsers take it: the writers that leave the marker out say nothing
// else of what they store.
ColourTransformPtr JpegColour(const jpeg_decompress_struct& cinfo, bool cmyk) {
  const std::vector<uint8_t> profile = IccProfile(cinfo.marker_list);
  if (profile.empty()) return nullptr;
  ColourSamples samples = ColourSamples::kBgra;
  if (cmyk)
    samples = ColourSamples::kInvertedCmyk;
  else if (cinfo.num_components == 1)
    samples = ColourSamples::kGreyBgra;
  return ColourTransform::FromIcc(profile, samples);
}

// A file smaller than this is decoded on one core: below it, starting the
// workers and indexing the scan cost about what they save (a 1 MP photograph
// decodes in a few milliseconds).
constexpr size_t kParallelMinBytes = size_t{256} << 10;
// Where the coefficients cannot be kept as the index is made (kKeepBytes),
// decoding on several cores reads the entropy data twice (once to index it,
// once in the bands), so it gains only from this many threads on; below, the
// file is decoded on one. Kept, it is read once, and two threads gain where
// the picture is decoded at 1/8 (measured: a 96 MP photograph shown at
// 333 x 255, 0.77x one thread's time); at 1/4 they gain nothing yet, as
// keeping the 2 x 2 transform's coefficients costs about what the second
// thread saves.
constexpr int32_t kParallelMinThreads = 3;
constexpr int32_t kKeptMinThreads = 2;
constexpr int32_t kKeptMinEighths = 1;
// The most the index's workers keep of the coefficients, in all: a scaled
// decode keeps little more than its DC, a full one about the file's size
// three times over.
constexpr size_t kKeepBytes = size_t{96} << 20;
// A band's rows held for the calling thread to push, at most (a whole
// number of iMCU rows, one at least): a band starts with one iMCU row more
// than it keeps (the upsampling's context), so bands of more rows cost less.
constexpr size_t kBandBytes = size_t{1} << 20;

// The workers a decode of `bytes` takes: 1 for a small file; `scaled`: the
// picture is decoded at kKeptMinEighths, where two threads gain.
int32_t ThreadsFor(size_t bytes, bool scaled) {
  const int32_t forced = detail::g_jpegThreadsForced;
  if (forced > 0) return forced;
  const int32_t threads = DecodeThreads();
  const int32_t least = scaled ? kKeptMinThreads : kParallelMinThreads;
  return bytes >= kParallelMinBytes && threads >= least ? threads : 1;
}

// A file decoded on several cores is read this much at a time, and what the
// index is past given back, so that a large one is never held whole.
constexpr size_t kWaveBytes = size_t{2} << 20;

// A file larger than this is read as it goes, on one core.
constexpr uint64_t kMaxInMemoryBytes = uint64_t{256} << 20;

// Upright rows turned at a time from a stored decode: 16 pixels of 4 bytes
// from each stored row make one cache line.
constexpr int32_t kTurnBand = 16;

// An orientation that does not swap the sides keeps each stored row a row of
// the upright picture (reversed by a left-right mirror and the half turn,
// taken from the bottom up by a top-bottom mirror and the half turn), so those
// rows can go to the sink one at a time as they are decoded.
bool KeepsRows(const gdi::Orientation& orientation) {
  return !orientation.SwapsSides();
}

// Everything between setjmp and the last codec call lives here, with only
// trivially destructible locals, so a longjmp skips no destructor.
// Returns false when the codec failed.
// `file`, when given, is read as it goes; else `data` is the whole file.
// With `index` filled, the scan is decoded in bands on several cores
// (jpeg_bands.h); otherwise row by row here.
// `read`: bytes already taken from `file`, its first ones. A progressive
// file shown small has its scans read into `frame` at that scale (from
// memory only), and the codec makes the rows from there through `blocks`.
bool Run(JpegState& s, ByteSpan data, CodecInput* file, ByteSpan read, RasterSink& sink,
         BufferRaster& upright, std::vector<uint8_t>& cmykRow, ColourTransformPtr& colour,
         Raster* stored, gdi::Orientation* orientation, bool* streamed, ScanIndex& index,
         int* bandCode, ProgressiveFrame& frame, BlockSource& blocks, ScanBytes* window) {
  if (setjmp(s.jump) != 0) return false;
  jpeg_create_decompress(&s.cinfo);
  s.created = true;
  s.progress.progress_monitor = OnProgress;
  s.cinfo.progress = &s.progress;
  if (file != nullptr) {
    UseFileSource(s, *file, read);
  } else {
    jpeg_mem_src(&s.cinfo, data.data(), static_cast<unsigned long>(data.size()));
  }
  jpeg_save_markers(&s.cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&s.cinfo, JPEG_APP0 + 2, 0xFFFF);
  if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK) return false;

  *orientation = gdi::kIdentity;
  for (jpeg_saved_marker_ptr m = s.cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    const gdi::Orientation o = UprightOrientation(ByteSpan(m->data, m->data_length));
    if (!o.IsIdentity()) {
      *orientation = o;
      break;
    }
  }

  const int64_t w = s.cinfo.image_width;
  const int64_t h = s.cinfo.image_height;
  CheckRasterSize(w, h);  // throws before the codec allocates its buffers
  // Only one sequential scan of every component is read a wave at a time;
  // the codec reads any other file whole as it starts.
  if (window != nullptr &&
      (s.cinfo.progressive_mode || s.cinfo.arith_code ||
       s.cinfo.comps_in_scan != s.cinfo.num_components) &&
      !window->Ensure(0, data.size()))
    return false;
  const int32_t eighths = ScaleEighths(w, h, sink.shown, *orientation);
  // The codec's own progressive decode keeps every coefficient of the
  // picture; ours keeps those the scale needs, then hands the codec a
  // sequential frame of them (the same markers, so the same colour).
  const bool fromStore = s.cinfo.progressive_mode && file == nullptr && eighths < 8 &&
                         !detail::g_codecScanDecoderForced &&
                         ReadProgressive(&s.cinfo, data, eighths, frame);
  if (fromStore && !UseSequentialFrame(&s.cinfo, frame)) return false;
  // Progressive files keep every coefficient: bound what the codec may take.
  s.cinfo.mem->max_memory_to_use = kMaxCodecMemoryBytes;

  const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
  s.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  s.cinfo.scale_num = static_cast<unsigned int>(eighths);
  s.cinfo.scale_denom = 8;
  const auto ow = static_cast<int32_t>((w * eighths + 7) / 8);
  const auto oh = static_cast<int32_t>((h * eighths + 7) / 8);
  jpeg_start_decompress(&s.cinfo);
  if (s.cinfo.output_width != static_cast<JDIMENSION>(ow) ||
      s.cinfo.output_height != static_cast<JDIMENSION>(oh))
    return false;
  if (fromStore && !blocks.Install(&s.cinfo, frame.store)) return false;
  const bool ours = !fromStore && s.scan.Install(&s.cinfo);
  InstallReducedIdct(&s.cinfo);

  if (cmyk) cmykRow.resize(static_cast<size_t>(ow) * 4);
  const bool inverted = true;  // as JpegColour takes CMYK
  colour = JpegColour(s.cinfo, cmyk);
  const ColourTransform* const convert = colour.get();

  // On several cores when the file is large and its data clean (else, and
  // for anything the index does not cover, row by row below, which reports
  // damage as ever). The workers are joined before DecodeBands returns.
  const int32_t threads =
      file == nullptr && ours ? ThreadsFor(data.size(), eighths == kKeptMinEighths) : 1;
  ScanPlan scanPlan;
  scanPlan.workers = threads;
  scanPlan.keepBytes = detail::g_jpegKeepingOff ? 0 : kKeepBytes;
  scanPlan.bytes = window;
  if (window != nullptr) {
    // Waves of about kWaveBytes; under the tests' forced workers, waves of a
    // few hundred bytes, so that small files go through many too.
    const size_t wave = detail::g_jpegThreadsForced > 0 ? 1024 : kWaveBytes;
    scanPlan.segmentBytes = std::max<size_t>(1, wave / static_cast<size_t>(threads));
  }
  const bool parallel =
      threads > 1 &&
      IndexScan(s.scan, &s.cinfo, data,
                static_cast<size_t>(s.cinfo.src->next_input_byte - data.data()), scanPlan, index);
  // What the index handed back is read again where the rest needs it: all of
  // it where the rows come from the entropy data, else what follows the last
  // MCU rows (read again to end the decompression as a sequential one does).
  if (window != nullptr) {
    size_t from = 0;
    if (parallel && !index.stored.empty() && index.rows.size() >= 3)
      from = static_cast<size_t>(index.rows[index.rows.size() - 3].bit / 8) - 2;
    if (!window->Ensure(from, data.size())) return false;
  }
  BandPlan plan;
  if (parallel) {
    plan.file = data;
    plan.index = &index;
    if (!index.stored.empty()) {
      plan.stored = &index.stored;
      ++detail::g_keptScans;
    }
    plan.colorSpace = s.cinfo.out_color_space;
    plan.scaleNum = s.cinfo.scale_num;
    plan.width = ow;
    plan.height = oh;
    plan.cmyk = cmyk;
    plan.inverted = inverted;
    plan.colour = convert;
    const int32_t perImcu = std::max(1, RowsPerImcuRow(&s.cinfo));
    const int32_t imcuRows = (oh + perImcu - 1) / perImcu;
    int32_t k = std::max(1, (imcuRows + 4 * threads - 1) / (4 * threads));
    const size_t imcuBytes = static_cast<size_t>(perImcu) * static_cast<size_t>(ow) * 4;
    k = std::min(k, std::max(1, static_cast<int32_t>(kBandBytes / imcuBytes)));
    if (detail::g_jpegThreadsForced > 0) k = 1;
    plan.rowsPerBand = k * perImcu;
    cmykRow.resize(static_cast<size_t>(ow) * 4);
  }
  // The rows are in; the codec reads on from the end of the scan, so what
  // follows it is seen as in a sequential decode: this decompression skips
  // to its last row (counting the MCUs, not decoding them), decodes that
  // row's MCUs from the index and reads the row again.
  const auto finishIndexed = [&]() {
    s.scan.UseIndex(&index, data);
    if (oh > 1) jpeg_skip_scanlines(&s.cinfo, static_cast<JDIMENSION>(oh - 1));
    JSAMPROW last[1] = {cmykRow.data()};
    return jpeg_read_scanlines(&s.cinfo, last, 1) == 1;
  };
  // A sink that averages rows as they come never holds the decoded picture.
  const gdi::Orientation o = *orientation;
  RowSink* stream =
      KeepsRows(o)
          ? sink.StreamRows(ow, oh, o.yy < 0 ? RowOrder::kBottomUp : RowOrder::kTopDown, false)
          : nullptr;
  if (stream != nullptr) {
    *streamed = true;
    const bool mirror = o.xx < 0;
    if (parallel) {
      plan.mirror = mirror;
      // A sink that averages in bands does so on the workers, each band as
      // it is decoded.
      BandedRows* const bands = stream->Bands();
      if (!DecodeBands(plan, threads, nullptr, bands == nullptr ? stream : nullptr, bands,
                       bandCode) ||
          !finishIndexed())
        return false;
      jpeg_finish_decompress(&s.cinfo);
      return true;
    }
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
      uint8_t* row = stream->Row();
      JSAMPROW into[1] = {cmyk ? cmykRow.data() : row};
      if (jpeg_read_scanlines(&s.cinfo, into, 1) != 1) return false;
      ToShownColour(convert, cmykRow.data(), row, ow, cmyk, inverted);
      if (mirror) MirrorRow(row, ow);
      stream->Push();
    }
    jpeg_finish_decompress(&s.cinfo);
    return true;
  }

  const bool turn = !o.IsIdentity();
  const Raster target = turn ? upright.Allocate(ow, oh) : sink.Allocate(ow, oh);
  *stored = target;
  if (parallel) {
    if (!DecodeBands(plan, threads, &target, nullptr, nullptr, bandCode) || !finishIndexed())
      return false;
    jpeg_finish_decompress(&s.cinfo);
    return true;
  }
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    uint8_t* row = target.Row(static_cast<int32_t>(s.cinfo.output_scanline));
    JSAMPROW rows[1] = {cmyk ? cmykRow.data() : row};
    if (jpeg_read_scanlines(&s.cinfo, rows, 1) != 1) return false;
    ToShownColour(convert, cmykRow.data(), row, target.width, cmyk, inverted);
  }
  // Reads on to the end marker, so damage after the last row (or scans past
  // the limit) is seen too.
  jpeg_finish_decompress(&s.cinfo);
  return true;
}

// The file in memory that is only reserved, read a part at a time into its
// place as the decoder asks (ScanBytes) and given back to the system after.
// The bytes never read stand as zeros.
class FileWindow final : public ScanBytes {
 public:
  FileWindow(CodecInput& input, size_t size) : input_(input), size_(size) {
#if defined(__EMSCRIPTEN__)
    owned_.reset(new uint8_t[std::max<size_t>(size, 1)]());
    base_ = owned_.get();
#else
    void* p = mmap(nullptr, std::max<size_t>(size, 1), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) Raise(err::kOutOfMemory);
    base_ = static_cast<uint8_t*>(p);
#endif
  }
  ~FileWindow() {
#if !defined(__EMSCRIPTEN__)
    munmap(base_, std::max<size_t>(size_, 1));
#endif
  }
  FileWindow(const FileWindow&) = delete;
  FileWindow& operator=(const FileWindow&) = delete;

  ByteSpan bytes() const {
    return ByteSpan(base_, got_);
  }
  // Whether the file ended before its size when opened.
  bool shortened() const {
    return shortened_;
  }

  // Reads the markers up to the end of the first scan's header (or all of
  // a file whose markers do not add up, for the codec to judge); false
  // when the file could not be read.
  bool ReadHeader() {
    size_t have = std::min(size_, kFirstRead);
    if (!Fill(0, have)) return false;
    got_ = size_;
    size_t at = 2;
    for (;;) {
      // Fill bytes, then the marker and (all but the standalone ones) its
      // length.
      while (at < have && base_[at] == 0xFF && at + 1 < have && base_[at + 1] == 0xFF) ++at;
      if (at + 4 > have) {
        if (have == size_) return true;
        const size_t more = std::min(size_, std::max(have * 2, at + 4));
        if (!Fill(have, more)) return false;
        have = more;
        continue;
      }
      if (base_[at] != 0xFF) return Fill(have, size_);
      const uint8_t marker = base_[at + 1];
      if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
        at += 2;
        continue;
      }
      const size_t end = at + 2 + (size_t{base_[at + 2]} << 8 | base_[at + 3]);
      if (end > have) {
        const size_t more = std::min(size_, std::max(have * 2, end));
        if (!Fill(have, more)) return false;
        have = more;
        if (end > have) return true;
        continue;
      }
      if (marker == 0xDA || marker == 0xD9) return true;
      at = end;
    }
  }

  bool Ensure(size_t begin, size_t end) override {
    return Fill(begin, std::min(end, size_));
  }

  void Release(size_t begin, size_t end) override {
#if !defined(__EMSCRIPTEN__)
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t from = (begin + page - 1) / page * page;
    const size_t to = std::min(end, size_) / page * page;
    if (to > from) madvise(base_ + from, to - from, MADV_DONTNEED);
#else
    (void)begin;
    (void)end;
#endif
  }

 private:
  static constexpr size_t kFirstRead = size_t{256} << 10;

  bool Fill(size_t begin, size_t end) {
    if (end <= begin) return true;
    const size_t n = input_.ReadAt(begin, base_ + begin, end - begin);
    // A file that shrank meanwhile: the picture is cut short.
    if (n < end - begin) shortened_ = true;
    return !input_.failed();
  }

  CodecInput& input_;
  size_t size_;
  size_t got_ = 0;
  bool shortened_ = false;
  uint8_t* base_ = nullptr;
  std::unique_ptr<uint8_t[]> owned_;
};

DecodeResult Decode(ByteSpan data, CodecInput* file, ByteSpan read, RasterSink& sink,
                    ScanBytes* window = nullptr) {
  JpegDecompressor decoder;
  BufferRaster upright;
  std::vector<uint8_t> cmykRow;
  ColourTransformPtr colour;
  Raster stored;
  gdi::Orientation orientation = gdi::kIdentity;
  bool streamed = false;
  ScanIndex index;
  int bandCode = 0;
  ProgressiveFrame frame;
  BlockSource blocks;
  if (!Run(decoder.state(), data, file, read, sink, upright, cmykRow, colour, &stored, &orientation,
           &streamed, index, &bandCode, frame, blocks, window)) {
    // A read that failed is its own error, whatever the codec made of the
    // bytes that stopped short.
    if (file != nullptr) file->RaiseReadFailure();
    const int code = bandCode != 0 ? bandCode : decoder.state().err.msg_code;
    // The codec's own allocations failing, or passing kMaxCodecMemoryBytes.
    if (OutOfMemory(code)) Raise(err::kOutOfMemory);
    return code == JWRN_JPEG_EOF ? Incomplete() : Invalid();
  }
  if (streamed || orientation.IsIdentity()) return Decoded(false);
  const bool swap = orientation.SwapsSides();
  const int32_t uw = swap ? stored.height : stored.width;
  const int32_t uh = swap ? stored.width : stored.height;
  // Turned across the diagonal, the picture is decoded whole as stored; a
  // sink that averages rows then takes the upright rows a few at a time (a
  // band of stored columns, read along the stored rows), so no second
  // picture of the decoded size is made.
  if (RowSink* stream = sink.StreamRows(uw, uh, RowOrder::kTopDown, false)) {
    const size_t rowBytes = size_t{4} * static_cast<size_t>(uw);
    std::vector<uint8_t> band(rowBytes * kTurnBand);
    for (int32_t y0 = 0; y0 < uh; y0 += kTurnBand) {
      const int32_t count = std::min(kTurnBand, uh - y0);
      UprightRows(stored, orientation, y0, count, band.data(), static_cast<ptrdiff_t>(rowBytes));
      for (int32_t k = 0; k < count; ++k) {
        std::memcpy(stream->Row(), band.data() + rowBytes * static_cast<size_t>(k), rowBytes);
        stream->Push();
      }
    }
    return Decoded(false);
  }
  ApplyOrientation(stored, orientation, sink.Allocate(uw, uh));
  return Decoded(false);
}

}  // namespace

DecodeResult DecodeJpeg(ByteSpan data, RasterSink& sink) {
  return Decode(data, nullptr, {}, sink);
}

// Whether the markers at the start of a JPEG, as far as `head` holds them,
// begin a progressive Huffman-coded frame.
bool BeginsProgressiveFrame(ByteSpan head) {
  size_t at = 2;
  while (at + 4 <= head.size() && head[at] == 0xFF) {
    const int m = head[at + 1];
    if (m == 0xC2) return true;
    if (m == 0xDA || (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)) return false;
    at += 2 + static_cast<size_t>(head[at + 2] << 8 | head[at + 3]);
  }
  return false;
}

// Whether the first frame of a JPEG, as far as `head` holds its markers, is
// a sequential Huffman-coded one that a picture shown at `shown` decodes at
// kKeptMinEighths whichever way it is turned.
bool SmallestScaleFrame(ByteSpan head, ShownSize shown) {
  if (!shown.known()) return false;
  size_t at = 2;
  while (at + 9 <= head.size() && head[at] == 0xFF) {
    const int m = head[at + 1];
    if (m == 0xC0 || m == 0xC1) {
      const int64_t h = head[at + 5] << 8 | head[at + 6];
      const int64_t w = head[at + 7] << 8 | head[at + 8];
      const ShownSize turned{shown.height, shown.width, shown.averaged};
      return ScaleEighths(w, h, shown, gdi::kIdentity) == kKeptMinEighths &&
             ScaleEighths(w, h, turned, gdi::kIdentity) == kKeptMinEighths;
    }
    if (m == 0xDA || (m >= 0xC2 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)) return false;
    at += 2 + static_cast<size_t>(head[at + 2] << 8 | head[at + 3]);
  }
  return false;
}

DecodeResult DecodeJpeg(CodecInput& input, RasterSink& sink) {
  // A large file is decoded on several cores from memory that takes the file
  // a wave at a time (FileWindow); a progressive one shown small is read
  // whole (its scans are read by our reader, which takes the file whole); a
  // small one is read as it goes, starting with the bytes looked at here.
  const uint64_t size = input.size();
  const auto readUpTo = [&](uint8_t* into, size_t count) {
    size_t got = 0;
    while (got < count) {
      const size_t n = input.Read(into + got, count - got);
      if (n == 0) break;
      got += n;
    }
    return got;
  };
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size, kSourceBufferBytes)));
  head.resize(readUpTo(head.data(), head.size()));
  input.RaiseReadFailure();
  const bool progressive =
      sink.shown.known() && BeginsProgressiveFrame(ByteSpan(head.data(), head.size()));
  const bool smallest = SmallestScaleFrame(ByteSpan(head.data(), head.size()), sink.shown);
  if (size <= kMaxInMemoryBytes && !progressive &&
      ThreadsFor(static_cast<size_t>(size), smallest) > 1 && head.size() < size) {
    head = {};
    FileWindow window(input, static_cast<size_t>(size));
    const DecodeResult result =
        window.ReadHeader() ? Decode(window.bytes(), nullptr, {}, sink, &window) : Invalid();
    // A read that failed is its own error, whatever the codec made of it;
    // a file that shrank as it was read is cut short.
    input.RaiseReadFailure();
    return window.shortened() ? Incomplete() : result;
  }
  if (size <= kMaxInMemoryBytes &&
      (ThreadsFor(static_cast<size_t>(size), smallest) > 1 || progressive)) {
    if (head.size() >= size) return Decode(ByteSpan(head.data(), head.size()), nullptr, {}, sink);
    // Not set to zeros first: every byte kept is read.
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[static_cast<size_t>(size)]);
    std::memcpy(bytes.get(), head.data(), head.size());
    const size_t got =
        head.size() + readUpTo(bytes.get() + head.size(), static_cast<size_t>(size) - head.size());
    input.RaiseReadFailure();
    head = {};
    return Decode(ByteSpan(bytes.get(), got), nullptr, {}, sink);
  }
  return Decode({}, &input, ByteSpan(head.data(), head.size()), sink);
}

}  // namespace lienzo::rt::picture
