#pragma once
// Test hook of the JPEG decoder: the codec's own entropy decoder in place of
// ours, so that a test can decode the same bytes both ways and hold the
// outcomes against each other.

namespace lienzo::rt::picture::testing {

// Whether JPEG scans are left to the codec's own decoder; sets it and
// returns what it was.
bool UseCodecScanDecoder(bool use);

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
