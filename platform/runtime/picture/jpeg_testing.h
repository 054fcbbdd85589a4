#pragma once
// Test hook of the JPEG decoder: the codec's own entropy decoder in place of
// ours, so that a test can decode the same bytes both ways and hold the
// outcomes against each other.
#include <cstdint>

namespace lienzo::rt::picture::testing {

// Whether JPEG scans are left to the codec's own decoder; sets it and
// returns what it was.
bool UseCodecScanDecoder(bool use);

// Whether the loader puts our reduced inverse transforms (1/4 and 1/2 scale,
// jpeg_reduced_idct.h) in place of the codec's; sets it and returns what it
// was. On by default in the page only.
bool UseReducedIdct(bool use);

// How many components of started decompressions the reduced transforms took
// in this process.
int64_t ReducedIdctComponents();

// Whether the reduced transforms' first-use check is made to fail; sets it,
// forgets the check's answers and returns what it was.
bool FailReducedIdctSelfCheck(bool fail);

// Whether the scan decoder's self-check is made to fail (one of our
// coefficients changed before the comparison, as a codec update that parts
// from ours would); sets it, forgets the check's answer so that the next scan
// makes it again, and returns what it was.
bool FailScanSelfCheck(bool fail);

// How many scans our own decoder has taken in this process.
int64_t OwnScanDecoderScans();

// How many progressive files our own reader has read into a block store in
// this process (UseCodecScanDecoder leaves them to the codec too).
int64_t ProgressiveFramesRead();

// Whether the progressive reader's self-check is made to fail (one of our
// pixels changed before the comparison); sets it, forgets the check's answer
// and returns what it was.
bool FailProgressiveSelfCheck(bool fail);

// The number of workers every JPEG the loader decodes on several cores is
// decoded with, however small the file and whatever the machine's cores
// (bands of one iMCU row each); 0 puts the loader's own choice back. Returns
// what it was.
int32_t UseJpegThreads(int32_t threads);

// While one lives, JPEG files are decoded with `threads` workers.
class ScopedJpegThreads {
 public:
  explicit ScopedJpegThreads(int32_t threads) : previous_(UseJpegThreads(threads)) {}
  ~ScopedJpegThreads() { UseJpegThreads(previous_); }
  ScopedJpegThreads(const ScopedJpegThreads&) = delete;
  ScopedJpegThreads& operator=(const ScopedJpegThreads&) = delete;

 private:
  int32_t previous_;
};

// Whether the workers of a JPEG decoded on several cores keep the
// coefficients as they index the scan (the bands are then made from those)
// or the bands decode the entropy data again; sets it and returns what it
// was.
bool KeepJpegCoefficients(bool keep);

// How many pictures had their bands made from kept coefficients.
int64_t KeptCoefficientScans();

// While one lives, the bands of JPEG files decoded on several cores decode
// the entropy data again, as where the coefficients would not fit.
class ScopedJpegTwoPasses {
 public:
  ScopedJpegTwoPasses() : previous_(KeepJpegCoefficients(false)) {}
  ~ScopedJpegTwoPasses() { KeepJpegCoefficients(previous_); }
  ScopedJpegTwoPasses(const ScopedJpegTwoPasses&) = delete;
  ScopedJpegTwoPasses& operator=(const ScopedJpegTwoPasses&) = delete;

 private:
  bool previous_;
};

// While one lives, every JPEG scan is decoded by the codec's own decoder.
class ScopedCodecScanDecoder {
 public:
  ScopedCodecScanDecoder() : previous_(UseCodecScanDecoder(true)) {}
  ~ScopedCodecScanDecoder() { UseCodecScanDecoder(previous_); }
  ScopedCodecScanDecoder(const ScopedCodecScanDecoder&) = delete;
  ScopedCodecScanDecoder& operator=(const ScopedCodecScanDecoder&) = delete;

 private:
  bool previous_;
};

}  // namespace lienzo::rt::picture::testing
