#include "platform/core/format.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "platform/core/error.h"

namespace lienzo::rt {

std::string SingleToText(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  if (v == 0.0f) return "0";  // also -0

  // to_chars is locale-independent ('.' always), so the separator below is
  // exactly the one the locale asks for, never a mix.
  char buf[48];
#if defined(__cpp_lib_to_chars)
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 7);
  if (res.ec != std::errc()) return "0";  // cannot happen for a finite float in 48 bytes
  std::string raw(buf, res.ptr);
#else
  // A library without floating-point to_chars (emscripten's): %.7g is the
  // same text, and a web page's C library always runs in the "C" locale.
  const int n = std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return "0";
  std::string raw(buf, static_cast<size_t>(n));
#endif

  const lconv* lc = std::localeconv();
  const std::string sep = (lc && lc->decimal_point && *lc->decimal_point) ? lc->decimal_point : ".";

  std::string out;
  out.reserve(raw.size() + 4);
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '.') {
      out += sep;
    } else if (c == 'e') {
      // "1.234568e+07" -> "1.234568E+07" (two exponent digits at least, as to_chars gives)
      out += 'E';
    } else {
      out += c;
    }
  }
  return out;
}

double RoundHalfEven(double v) {
  if (!std::isfinite(v)) return v;
  const double fl = std::floor(v);
  const double diff = v - fl;  // exact for doubles: fl and v share the exponent range
  if (diff < 0.5) return fl;
  if (diff > 0.5) return fl + 1.0;
  return std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
}

namespace {

template <typename T>
T RoundChecked(double v) {
  const double r = RoundHalfEven(v);
  if (std::isnan(r) || r < static_cast<double>(std::numeric_limits<T>::min()) ||
      r > static_cast<double>(std::numeric_limits<T>::max())) {
    Raise(err::kOverflow);
  }
  return static_cast<T>(r);
}

}  // namespace

int16_t CInt(double v) {
  return RoundChecked<int16_t>(v);
}
int32_t CLng(double v) {
  return RoundChecked<int32_t>(v);
}

}  // namespace lienzo::rt
