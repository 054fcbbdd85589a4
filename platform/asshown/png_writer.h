#pragma once
// The one libpng writer: pictures as PNG files, 8 bits per channel. Both what
// uploadAsShown sends and what the host programs save go through it. It
// raises nothing and needs nothing of the run time, so a host program links it
// on its own; each caller turns a failure into its own error.
#include <cstddef>
#include <cstdint>
#include <string>

namespace lienzo::png {

// Rows of `stride` bytes, top row first, pixels as blue, green, red and a
// fourth byte: alpha when `alpha` is set (an RGBA file), otherwise left out
// (an RGB file).
struct BgraRows {
  const uint8_t* top = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t stride = 0;
  bool alpha = false;
};

enum class Compression {
  // libpng's own filter choice and zlib's default strategy: the smallest file.
  kSmallest,
  // Every row filtered with SUB and zlib's run-length strategy: a shown
  // picture is mostly stretched pixels and flat background, which this
  // squeezes well at a fraction of the adaptive filters' cost.
  kFast,
};

enum class WriteStatus { kOk, kOutOfMemory, kFailed };

// Appends the file to `*out`. On kFailed, `*why` says what libpng said.
WriteStatus Write(const BgraRows& rows, Compression compression, std::string* out,
                  std::string* why);

}  // namespace lienzo::png
