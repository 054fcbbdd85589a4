#pragma once
// A photograph-like JPEG made on the spot, so the benchmarks need no picture
// file of their own: smooth gradients and shapes under sensor-like noise, which
// compresses (and decodes) about as a real camera picture does.
#include <cstdint>
#include <string>

namespace lienzo::bench {

struct SyntheticPhotoOptions {
  int32_t width = 6000;
  int32_t height = 4000;
  int quality = 90;
  uint32_t seed = 20261218;
};

// Writes the picture to `path` (replacing it). Throws std::runtime_error when
// the file cannot be written or the encoder fails. The same options always give
// the same bytes.
void WriteSyntheticPhoto(const std::string& path, const SyntheticPhotoOptions& options = {});

}  // namespace lienzo::bench
