// The AVIF decoder on any bytes (see fuzz/codec/codec_fuzz.h).
#include "fuzz/codec/codec_fuzz.h"
#include "platform/runtime/picture/avif_decoder.h"

LIENZO_CODEC_FUZZER(DecodeAvif)
