// The loader's test hooks of jpeg_testing.h, in a test-only library that the
// shipped module does not link.
#include "platform/runtime/picture/jpeg_progressive_reader.h"
#include "platform/runtime/picture/jpeg_reduced_idct.h"
#include "platform/runtime/picture/jpeg_scan_decoder.h"
#include "platform/runtime/picture/jpeg_testing.h"

namespace lienzo::rt::picture::testing {

// Saves the old setting before overwriting it, so passing the returned value back in restores the
// earlier state.
bool UseCodecScanDecoder(bool use) {
  const bool previous = detail::g_codecScanDecoderForced;
  detail::g_codecScanDecoderForced = use;
  return previous;
}

bool UseReducedIdct(bool use) {
  return detail::g_reducedIdctOn.exchange(use);
}

// Loads the counter without clearing it, so what one decode added is the difference between two
// readings.
int64_t ReducedIdctComponents() {
  return detail::g_reducedIdctComponents.load();
}

bool FailReducedIdctSelfCheck(bool fail) {
  return detail::BreakReducedIdctCheck(fail);
}

bool FailScanSelfCheck(bool fail) {
  return detail::BreakScanSelfCheck(fail);
}

int32_t UseJpegThreads(int32_t threads) {
  return detail::g_jpegThreadsForced.exchange(threads);
}

bool KeepJpegCoefficients(bool keep) {
  // The stored flag means the opposite of the argument, hence both negations: with keeping on, the
  // flag is false, so KeepJpegCoefficients(false) stores true and returns true, the earlier state
  // in the caller's terms.
  return !detail::g_jpegKeepingOff.exchange(!keep);
}

int64_t KeptCoefficientScans() {
  return detail::g_keptScans.load();
}

int64_t OwnScanDecoderScans() {
  return detail::g_ownScans.load();
}

int64_t ProgressiveFramesRead() {
  return detail::ProgressiveFramesRead();
}

bool FailProgressiveSelfCheck(bool fail) {
  return detail::BreakProgressiveSelfCheck(fail);
}

}  // namespace lienzo::rt::picture::testing
