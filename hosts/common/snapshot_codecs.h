#pragma once
// The encoders behind SaveSnapshot, one per format. Each takes a snapshot of
// at least one pixel whose size matches its pixel count, and throws rt::Error
// (7 when memory runs out, 6 for a picture too large for the format).
#include <string>

#include "lienzo/snapshot.h"

namespace lienzo::hosts::codecs {

// 8-bit RGB. Every row is filtered with SUB and compressed with zlib's
// run-length strategy: a shown picture is mostly stretched pixels and flat
// background, which this squeezes well at a fraction of the adaptive
// filters' and the default strategy's cost.
std::string EncodePng(const rt::Snapshot& shot);
// Baseline JPEG at `quality`, colour at full resolution (no subsampling).
std::string EncodeJpeg(const rt::Snapshot& shot, int quality);
// 24-bit BMP, bottom-up, as Windows writes it.
std::string EncodeBmp(const rt::Snapshot& shot);
// Lossless WebP.
std::string EncodeWebpLossless(const rt::Snapshot& shot);

}  // namespace lienzo::hosts::codecs
