#include "platform/runtime/picture/jpeg_bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

// clang-format off
#include <jerror.h>
// clang-format on

#include "platform/runtime/picture/decode_pool.h"
#include "platform/runtime/picture/jpeg_block_store.h"
#include "platform/runtime/picture/jpeg_reduced_idct.h"

namespace lienzo::rt::picture {

namespace {

// Decoded rows held for the calling thread at most, beyond a band for each
// worker and two: enough for the whole of a picture decoded at a reduced
// scale, so that the workers never wait for the rows to be taken.
constexpr size_t kHeldBytes = size_t{12} << 20;

// One worker's decompression, opened for its first band and kept for the
// next ones (bands are claimed in order, so it only ever skips forward).
struct Worker {
  BlockSource source;
  JpegDecompressor decoder;
  std::vector<uint8_t> cmykRow;
  bool open = false;
  bool failed = false;
};

// Only trivially destructible locals between setjmp and the last codec call.
bool Open(JpegState& s, BlockSource& source, const BandPlan& plan) {
  if (setjmp(s.jump) != 0) return false;
  jpeg_create_decompress(&s.cinfo);
  s.created = true;
  jpeg_mem_src(&s.cinfo, plan.file.data(), static_cast<unsigned long>(plan.file.size()));
  if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK) return false;
  s.cinfo.out_color_space = plan.colorSpace;
  s.cinfo.scale_num = plan.scaleNum;
  s.cinfo.scale_denom = 8;
  jpeg_start_decompress(&s.cinfo);
  if (s.cinfo.output_width != static_cast<JDIMENSION>(plan.width) ||
      s.cinfo.output_height != static_cast<JDIMENSION>(plan.height))
    return false;
  InstallReducedIdct(&s.cinfo);
  if (plan.stored != nullptr) return source.Install(&s.cinfo, *plan.stored);
  if (!s.scan.Take(&s.cinfo)) return false;
  s.scan.UseIndex(plan.index, plan.file);
  return true;
}

// Rows [first, first + count) into `rows` (one pointer each).
bool Band(JpegState& s, const BandPlan& plan, uint8_t* cmykRow, int32_t first, int32_t count,
          uint8_t* const* rows) {
  if (setjmp(s.jump) != 0) return false;
  const auto at = static_cast<int32_t>(s.cinfo.output_scanline);
  if (at > first) return false;
  if (at < first) jpeg_skip_scanlines(&s.cinfo, static_cast<JDIMENSION>(first - at));
  if (static_cast<int32_t>(s.cinfo.output_scanline) != first) return false;
  for (int32_t y = 0; y < count; ++y) {
    JSAMPROW into[1] = {plan.cmyk ? cmykRow : rows[y]};
    if (jpeg_read_scanlines(&s.cinfo, into, 1) != 1) return false;
    ToShownColour(plan.colour, cmykRow, rows[y], plan.width, plan.cmyk, plan.inverted);
    if (plan.mirror) MirrorRow(rows[y], plan.width);
  }
  return true;
}

bool DecodeInto(Worker& w, const BandPlan& plan, int32_t band, uint8_t* const* rows) {
  JpegState& s = w.decoder.state();
  if (!w.open) {
    w.open = true;
    if (plan.cmyk) w.cmykRow.resize(static_cast<size_t>(plan.width) * 4);
    if (!Open(s, w.source, plan)) return false;
  }
  const int32_t first = band * plan.rowsPerBand;
  const int32_t count = std::min(plan.rowsPerBand, plan.height - first);
  return Band(s, plan, w.cmykRow.data(), first, count, rows);
}

// Every band decoded into its worker's buffer and handed to `bands` there:
// in any order, so no worker waits for another.
bool DecodeEachBand(const BandPlan& plan, int32_t threads, BandedRows& bands, int* code) {
  const int32_t count = (plan.height + plan.rowsPerBand - 1) / plan.rowsPerBand;
  threads = std::max(1, std::min(threads, count));
  std::vector<Worker> workers(static_cast<size_t>(threads));
  const size_t rowBytes = static_cast<size_t>(plan.width) * 4;
  std::atomic<int32_t> next = 0;
  std::atomic<bool> failed = false;
  std::atomic<int> firstCode = 0;
  RunTogether(threads, [&](int32_t index) {
    Worker& w = workers[static_cast<size_t>(index)];
    std::vector<uint8_t> buffer;
    std::vector<uint8_t*> rows(static_cast<size_t>(plan.rowsPerBand));
    try {
      buffer.resize(static_cast<size_t>(plan.rowsPerBand) * rowBytes);
    } catch (const std::bad_alloc&) {
      int none = 0;
      firstCode.compare_exchange_strong(none, JERR_OUT_OF_MEMORY);
      failed = true;
      return;
    }
    for (int32_t y = 0; y < plan.rowsPerBand; ++y)
      rows[static_cast<size_t>(y)] = buffer.data() + static_cast<size_t>(y) * rowBytes;
    while (!failed) {
      const int32_t band = next++;
      if (band >= count) return;
      const int32_t first = band * plan.rowsPerBand;
      if (!DecodeInto(w, plan, band, rows.data())) {
        int none = 0;
        firstCode.compare_exchange_strong(none, w.decoder.state().err.msg_code);
        failed = true;
        return;
      }
      if (!bands.PushBand(first, std::min(plan.rowsPerBand, plan.height - first), rows.data())) {
        int none = 0;
        firstCode.compare_exchange_strong(none, JERR_OUT_OF_MEMORY);
        failed = true;
      }
    }
  });
  *code = firstCode;
  return !failed;
}

}  // namespace

int32_t RowsPerImcuRow(j_decompress_ptr cinfo) {
#if JPEG_LIB_VERSION >= 70
  return cinfo->max_v_samp_factor * cinfo->min_DCT_v_scaled_size;
#else
  return cinfo->max_v_samp_factor * cinfo->min_DCT_scaled_size;
#endif
}

bool DecodeBands(const BandPlan& plan, int32_t threads, const Raster* target, RowSink* stream,
                 BandedRows* banded, int* code) {
  if (banded != nullptr) return DecodeEachBand(plan, threads, *banded, code);
  const int32_t bands = (plan.height + plan.rowsPerBand - 1) / plan.rowsPerBand;
  threads = std::max(1, std::min(threads, bands));
  std::vector<Worker> workers(static_cast<size_t>(threads));
  const size_t rowBytes = static_cast<size_t>(plan.width) * 4;

  // Bands are claimed in order. Streamed, each goes into one of `slots`
  // buffers, which it may take only once the band `slots` before it has been
  // pushed, and the calling thread pushes them in order, decoding a band
  // itself whenever the next one is not ready and one can be claimed.
  const size_t bandBytes = static_cast<size_t>(plan.rowsPerBand) * rowBytes;
  const int32_t slots =
      stream == nullptr
          ? 0
          : std::min(bands, std::max(threads + 2, static_cast<int32_t>(kHeldBytes / bandBytes)));
  std::vector<uint8_t> buffers(static_cast<size_t>(slots) * plan.rowsPerBand * rowBytes);
  std::mutex mutex;
  std::condition_variable changed;
  int32_t claimed = 0;
  int32_t pushed = 0;
  std::vector<char> ready(static_cast<size_t>(bands), 0);
  bool failed = false;
  std::exception_ptr thrown;  // by the sink

  const auto rowsOf = [&](int32_t band, std::vector<uint8_t*>& rows) {
    rows.resize(static_cast<size_t>(plan.rowsPerBand));
    for (int32_t y = 0; y < plan.rowsPerBand; ++y) {
      const int32_t r = band * plan.rowsPerBand + y;
      rows[static_cast<size_t>(y)] =
          stream == nullptr
              ? (r < plan.height ? target->Row(r) : nullptr)
              : buffers.data() +
                    (static_cast<size_t>(band % slots) * plan.rowsPerBand + y) * rowBytes;
    }
  };
  // Claims a band the caller may decode now; -1 when none.
  const auto claim = [&]() -> int32_t {
    if (failed || claimed >= bands || (stream != nullptr && claimed >= pushed + slots)) return -1;
    return claimed++;
  };
  const auto decode = [&](Worker& w, int32_t band, std::unique_lock<std::mutex>& lock) {
    std::vector<uint8_t*> rows;
    rowsOf(band, rows);
    lock.unlock();
    const bool ok = !w.failed && DecodeInto(w, plan, band, rows.data());
    lock.lock();
    if (!ok) {
      w.failed = true;
      if (!failed) *code = w.decoder.state().err.msg_code;
      failed = true;
    }
    ready[static_cast<size_t>(band)] = 1;
    changed.notify_all();
  };

  RunTogether(threads, [&](int32_t index) {
    Worker& w = workers[static_cast<size_t>(index)];
    std::unique_lock<std::mutex> lock(mutex);
    if (stream == nullptr || index != 0) {
      for (;;) {
        int32_t band = claim();
        if (band < 0 && stream != nullptr && !failed && claimed < bands) {
          changed.wait(lock,
                       [&] { return failed || claimed >= bands || claimed < pushed + slots; });
          band = claim();
        }
        if (band < 0) {
          if (failed || claimed >= bands) return;
          continue;
        }
        decode(w, band, lock);
      }
    }
    // The calling thread: pushes the bands in order.
    while (pushed < bands && !failed) {
      if (!ready[static_cast<size_t>(pushed)]) {
        const int32_t band = claim();
        if (band >= 0) {
          decode(w, band, lock);
        } else {
          changed.wait(lock, [&] { return failed || ready[static_cast<size_t>(pushed)] != 0; });
        }
        continue;
      }
      const int32_t band = pushed;
      lock.unlock();
      std::vector<uint8_t*> rows;
      rowsOf(band, rows);
      const int32_t count = std::min(plan.rowsPerBand, plan.height - band * plan.rowsPerBand);
      try {
        for (int32_t y = 0; y < count; ++y)
          stream->PushRow(rows[static_cast<size_t>(y)], plan.width);
      } catch (...) {
        thrown = std::current_exception();
      }
      lock.lock();
      if (thrown) failed = true;
      ++pushed;
      changed.notify_all();
    }
    changed.notify_all();
  });
  if (thrown) std::rethrow_exception(thrown);
  return !failed;
}

}  // namespace lienzo::rt::picture
