#pragma once
// One decoder of the loader's table on any bytes, twice: whole into a plain
// raster, and for a small shown size into a sink that takes averaged rows
// (the path a shown picture takes, and JPEG XL's reduced decode). No crash,
// hang or leak; a failure is the loader's own error; a decode reported whole
// has filled every pixel and pushed every row.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/core/error.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::fuzz {

using rt::picture::ByteSpan;
using rt::picture::DecodeResult;
using rt::picture::DecodeStatus;
using rt::picture::Raster;

// Takes rows as the averaging sink would, and counts them.
class CountingSink final : public rt::picture::RasterSink, rt::picture::RowSink {
 public:
  Raster Allocate(int32_t width, int32_t height) override {
    return buffer_.Allocate(width, height);
  }
  rt::picture::RowSink* StreamRows(int32_t width, int32_t height, rt::picture::RowOrder,
                                   bool) override {
    rt::picture::CheckRasterSize(width, height);
    row_.assign(static_cast<size_t>(width) * 4, 0);
    height_ = height;
    return this;
  }
  uint8_t* Row() override { return row_.data(); }
  void Push() override {
    ++pushed_;
    for (uint8_t byte : row_) sum_ = sum_ * 31 + byte;
  }
  // Whether a picture reported whole arrived whole.
  bool Whole() const { return height_ == 0 || pushed_ == height_; }

 private:
  rt::picture::BufferRaster buffer_;
  std::vector<uint8_t> row_;
  int32_t height_ = 0;
  int32_t pushed_ = 0;
  volatile uint32_t sum_ = 0;
};

// Touch every pixel, so a raster shorter than it claims shows up here.
inline uint32_t Checksum(const Raster& r) {
  uint32_t sum = 0;
  for (int32_t y = 0; y < r.height; ++y)
    for (int32_t x = 0; x < r.width * 4; ++x) sum = sum * 31 + r.Row(y)[x];
  return sum;
}

inline void ExpectLoaderError(const rt::Error& e) {
  if (e.number() != rt::err::kInvalidPicture && e.number() != rt::err::kOutOfMemory) {
    std::fprintf(stderr, "unexpected error %d\n", e.number());
    std::abort();
  }
}

template <DecodeResult (*Decode)(ByteSpan, rt::picture::RasterSink&)>
int FuzzDecoder(const uint8_t* data, size_t size) {
  const ByteSpan bytes(data, size);
  try {
    rt::picture::BufferRaster whole;
    if (Decode(bytes, whole).status == DecodeStatus::kOk) {
      volatile uint32_t sum = Checksum(whole.raster());
      (void)sum;
    }
  } catch (const rt::Error& e) {
    ExpectLoaderError(e);
  }
  if (size == 0) return 0;
  try {
    // A shown size from the last byte: 1 to 16 by 1 to 16.
    CountingSink shown;
    shown.shown = {1 + (data[size - 1] & 15), 1 + (data[size - 1] >> 4), true};
    if (Decode(bytes, shown).status == DecodeStatus::kOk && !shown.Whole()) {
      std::fprintf(stderr, "a picture reported whole without all its rows\n");
      std::abort();
    }
  } catch (const rt::Error& e) {
    ExpectLoaderError(e);
  }
  return 0;
}

}  // namespace lienzo::fuzz

// 4 megapixels, as the loader's fuzzer: every decoder path, without each
// forged giant costing a second of allocation.
#define LIENZO_CODEC_FUZZER(Decode)                                            \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                         \
    lienzo::rt::picture::SetMaxPixelsForFuzzing(int64_t{1} << 22);             \
    return 0;                                                                  \
  }                                                                            \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {    \
    return lienzo::fuzz::FuzzDecoder<lienzo::rt::picture::Decode>(data, size); \
  }
