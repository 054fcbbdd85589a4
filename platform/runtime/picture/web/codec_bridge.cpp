#include "platform/runtime/picture/web/codec_bridge.h"

#include <emscripten.h>

#include <string>

#include "platform/core/error.h"

// The element (lienzo-control.js) gives the module Module.lienzoCodec(name): a
// promise of the codec's module instance, fetched, compiled and started once
// per page, or a failure {number, description} naming its address; and
// Module.lienzoCodecLost(name, instance), for an instance that trapped and
// is not used again. A decode's result stays in the codec's memory, by
// token, until it is released; its rows are read from the codec's memory as
// it stands at each call, which another element's decode may have grown.
// Layout of a result (32-bit fields): status, number, transparent, width,
// height, stride, pixels, description (codec_module_entry.cpp).
// clang-format off
EM_ASYNC_JS(int, codec_decode, (const char* name, const uint8_t* data, uint32_t size,
                                int32_t shownWidth, int32_t shownHeight, int32_t* out), {
  const codecName = UTF8ToString(name);
  const fail = (number, description) => {
    Module.lienzoCodecFailure = description;
    HEAP32[out >> 2] = 3;
    HEAP32[(out >> 2) + 1] = number;
    return 0;
  };
  let codec;
  try {
    if (typeof Module.lienzoCodec !== "function")
      throw { number: 48, description: "Error in loading DLL: this page loads no codec modules" };
    codec = await Module.lienzoCodec(codecName);
  } catch (e) {
    return fail(e && typeof e.number === "number" ? e.number : 48,
                String((e && (e.description || e.message)) || e));
  }
  let input = 0;
  let result = 0;
  try {
    input = codec._malloc(Math.max(size, 1));
    if (!input) return fail(7, "Out of memory: lienzo-" + codecName + " has no room for the file");
    // The main module's memory may have grown while it waited: HEAPU8 now.
    codec.HEAPU8.set(HEAPU8.subarray(data, data + size), input);
    result = codec._lienzo_codec_decode(input, size, shownWidth, shownHeight);
    codec._free(input);
  } catch (e) {
    // A codec that could not have the memory for a plane may stop the module
    // instead of failing: the picture is larger than the module can hold.
    let starved = false;
    try {
      starved = codec._lienzo_codec_starved() !== 0;
    } catch (x) {
      // A module without the question: the trap stands as it is.
    }
    if (Module.lienzoCodecLost) Module.lienzoCodecLost(codecName, codec);
    if (starved) return fail(7, "Out of memory: lienzo-" + codecName + " has no room for the picture");
    return fail(51, "Internal error: lienzo-" + codecName + " stopped (" +
                String((e && e.message) || e) + ")");
  }
  if (!result) return fail(7, "Out of memory: lienzo-" + codecName + " has no room for the picture");
  const at = result >> 2;
  const fields = codec.HEAP32;
  for (let i = 0; i < 6; i++) HEAP32[(out >> 2) + i] = fields[at + i];
  Module.lienzoCodecFailure = fields[at] === 3 ? codec.UTF8ToString(fields[at + 7]) : "";
  if (!Module.lienzoCodecResults) {
    Module.lienzoCodecResults = new Map();
    Module.lienzoCodecNext = 0;
  }
  const token = ++Module.lienzoCodecNext;
  Module.lienzoCodecResults.set(token, { codec, result, pixels: fields[at + 6] >>> 0 });
  return token;
});
EM_JS(void, codec_rows, (int token, int32_t first, int32_t count, uint8_t* target,
                         int32_t targetStride), {
  const r = Module.lienzoCodecResults.get(token);
  const at = r.result >> 2;
  const bytes = r.codec.HEAP32[at + 3] * 4;
  const stride = r.codec.HEAP32[at + 5];
  const source = r.codec.HEAPU8;
  for (let y = 0; y < count; y++) {
    const from = r.pixels + (first + y) * stride;
    HEAPU8.set(source.subarray(from, from + bytes), target + y * targetStride);
  }
});
EM_JS(void, codec_release, (int token), {
  const r = Module.lienzoCodecResults.get(token);
  if (!r) return;
  Module.lienzoCodecResults.delete(token);
  try {
    r.codec._lienzo_codec_free(r.result);
  } catch (e) {
    // An instance that trapped since is not used again.
  }
});
EM_JS(int, codec_failure_bytes, (), { return lengthBytesUTF8(Module.lienzoCodecFailure || ""); });
EM_JS(void, codec_failure_copy, (char* text, int size), {
  stringToUTF8(Module.lienzoCodecFailure || "", text, size);
});
// clang-format on

namespace lienzo::rt::picture {

namespace {

enum Field { kStatus, kNumber, kTransparent, kWidth, kHeight, kStride, kFields };

std::string FailureText() {
  std::string text(static_cast<size_t>(codec_failure_bytes()) + 1, '\0');
  codec_failure_copy(text.data(), static_cast<int>(text.size()));
  text.resize(text.size() - 1);
  return text;
}

// The decode's result in the codec's memory, released whatever happens.
class Result {
 public:
  explicit Result(int token) : token_(token) {}
  ~Result() {
    if (token_ > 0) codec_release(token_);
  }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  int token() const { return token_; }

 private:
  int token_;
};

}  // namespace

DecodeResult DecodeInCodecModule(const char* name, ByteSpan data, RasterSink& sink) {
  int32_t out[kFields] = {};
  const Result result(codec_decode(name, data.data(), static_cast<uint32_t>(data.size()),
                                   sink.shown.width, sink.shown.height, out));
  switch (out[kStatus]) {
    case 0:
      break;
    case 1:
      return Incomplete();
    case 3: {
      std::string text = FailureText();
      if (text.empty()) Raise(out[kNumber]);
      Raise(out[kNumber], std::move(text));
    }
    default:
      return Invalid();
  }
  const int32_t w = out[kWidth];
  const int32_t h = out[kHeight];
  const bool transparent = out[kTransparent] != 0;
  CheckRasterSize(w, h);
  if (RowSink* rows = sink.StreamRows(w, h, RowOrder::kTopDown, transparent)) {
    for (int32_t y = 0; y < h; ++y) {
      codec_rows(result.token(), y, 1, rows->Row(), 0);
      rows->Push();
    }
    return Decoded(transparent);
  }
  const Raster r = sink.Allocate(w, h);
  if (r.stride <= 0) return Invalid();
  codec_rows(result.token(), 0, h, r.top, static_cast<int32_t>(r.stride));
  return Decoded(transparent);
}

}  // namespace lienzo::rt::picture
