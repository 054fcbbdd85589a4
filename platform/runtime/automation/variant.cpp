#include "lienzo/variant.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "platform/core/ascii.h"
#include "platform/core/error.h"
#include "platform/core/format.h"

namespace lienzo::rt {

namespace {

// A value of an omitted optional argument used as a value.
[[noreturn]] void MissingUsed() {
  Raise(err::kArgNotOptional);
}
[[noreturn]] void Mismatch() {
  Raise(err::kTypeMismatch);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The result views the caller's characters, so it lasts only as long as they do. Text of blanks
// alone becomes an empty view.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A plain decimal number: [blanks][sign]digits[point digits][E[sign]digits][blanks].
// The point is '.' or the C locale's separator. No hexadecimal, no "inf"/"nan",
// no thousands separators. Anything else is a type mismatch; a value beyond
// double range is an overflow, one below it is 0.
double ParseDecimal(std::string_view text) {
  const std::string_view s = Trim(text);
  const char* localePoint = std::localeconv()->decimal_point;
  // A separator of several bytes cannot match one char, so it falls back to '.'.
  const char altPoint = (localePoint && localePoint[0] && !localePoint[1]) ? localePoint[0] : '.';

  // The text is rebuilt in the one form both parsers below read: no leading '+', and '.' as the
  // point. With a ',' locale, "+1,5" becomes "1.5".
  std::string norm;
  norm.reserve(s.size());
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  if (negative) norm.push_back('-');
  size_t mantissaDigits = 0;
  // Used only when the parser reports a value out of range, to tell too large from too small.
  // "123" gives 3, "0.001" gives -2.
  int magnitude = 0;  // decimal exponent of the first significant digit, roughly
  bool seenSignificant = false;
  bool afterPoint = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      ++mantissaDigits;
      if (c != '0') seenSignificant = true;
      if (!afterPoint && seenSignificant) ++magnitude;
      if (afterPoint && !seenSignificant) --magnitude;
      norm.push_back(c);
    } else if ((c == '.' || c == altPoint) && !afterPoint) {
      afterPoint = true;
      norm.push_back('.');
    } else {
      break;
    }
  }
  // Catches empty text, a lone sign and a lone point, while "5." and ".5" pass.
  if (mantissaDigits == 0) Mismatch();
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    norm.push_back('e');
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      expNegative = s[i] == '-';
      norm.push_back(s[i]);
      ++i;
    }
    size_t expDigits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++expDigits) {
      norm.push_back(s[i]);
      // The cap keeps a very long exponent from overflowing the long. It stops growing at six
      // digits, far beyond what a double can hold; norm still gets every digit.
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (expDigits == 0) Mismatch();
    if (expNegative) exponent = -exponent;
  }
  // Whatever the scan stopped at, such as a second point or a letter, makes the whole text a
  // mismatch.
  if (i != s.size()) Mismatch();

  double value = 0.0;
#if defined(__cpp_lib_to_chars)
  const auto [ptr, ec] = std::from_chars(norm.data(), norm.data() + norm.size(), value);
  const bool outOfRange = ec == std::errc::result_out_of_range;
  const bool whole = ec == std::errc() && ptr == norm.data() + norm.size();
#else
  // A library without floating-point from_chars (emscripten's): strtod reads
  // the same normalised text, and a web page runs in the "C" locale.
  errno = 0;
  char* end = nullptr;
  value = std::strtod(norm.c_str(), &end);
  // ERANGE may also be set for a tiny but nonzero result, which is kept, so only infinity and zero
  // count as out of range.
  const bool outOfRange = errno == ERANGE && (std::isinf(value) || value == 0.0);
  const bool whole = end == norm.c_str() + norm.size();
#endif
  if (outOfRange) {
    // from_chars gives the same code for both ends of the range and leaves value untouched, so the
    // estimate decides. "1e400" gives 1 + 400 = 401, an overflow; "1e-400" gives -399, and so zero
    // with the sign of the text.
    if (seenSignificant && magnitude + exponent > 0) Raise(err::kOverflow);
    return negative ? -0.0 : 0.0;
  }
  if (!whole) Mismatch();
  return value;
}

// The numeric value of anything that has one.
double ToDouble(const Variant& v) {
  switch (v.type()) {
    case Variant::Type::Empty:
      return 0.0;
    case Variant::Type::I2:
      return std::get<int16_t>(v.storage());
    case Variant::Type::I4:
      return std::get<int32_t>(v.storage());
    case Variant::Type::R4:
      return std::get<float>(v.storage());
    case Variant::Type::Bool:
      return std::get<VBool>(v.storage()).value;
    case Variant::Type::Text:
      return ParseDecimal(std::get<std::string>(v.storage()));
    case Variant::Type::Bytes:
      // Mismatch and MissingUsed never return, so these cases need no break.
      Mismatch();
    case Variant::Type::Missing:
      MissingUsed();
  }
  Mismatch();
}

}  // namespace

std::string Variant::toText() const {
  switch (type()) {
    case Type::Empty:
      return {};
    case Type::I2:
      return std::to_string(std::get<int16_t>(v_));
    case Type::I4:
      return std::to_string(std::get<int32_t>(v_));
    case Type::R4:
      return SingleToText(std::get<float>(v_));
    case Type::Bool:
      return std::get<VBool>(v_).value != 0 ? "True" : "False";
    case Type::Text:
      return std::get<std::string>(v_);
    case Type::Bytes: {
      // Text is UTF-8 bytes, so a byte array becomes text byte for byte.
      const auto& b = std::get<ByteArray>(v_);
      // Built from the two iterators, so zero bytes inside the array are kept.
      return std::string(b.begin(), b.end());
    }
    case Type::Missing:
      MissingUsed();
  }
  Mismatch();
}

int16_t Variant::toI2() const {
  switch (type()) {
    case Type::I2:
      return std::get<int16_t>(v_);
    case Type::I4: {
      const int32_t v = std::get<int32_t>(v_);
      // Checked before the cast, which would otherwise wrap: 40000 raises Overflow instead of
      // becoming -25536.
      if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        Raise(err::kOverflow);
      return static_cast<int16_t>(v);
    }
    default:
      return CInt(ToDouble(*this));
  }
}

// Both integer types fit without a check; the rest go through double, which represents every
// int32_t exactly.
int32_t Variant::toI4() const {
  switch (type()) {
    case Type::I2:
      return std::get<int16_t>(v_);
    case Type::I4:
      return std::get<int32_t>(v_);
    default:
      return CLng(ToDouble(*this));
  }
}

float Variant::toR4() const {
  if (type() == Type::R4) return std::get<float>(v_);
  const double d = ToDouble(*this);
  // The limit is tested on the double, before narrowing, so "1e39" raises Overflow. Smaller values
  // may still lose precision: the I4 value 16777217 becomes 16777216.
  if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) Raise(err::kOverflow);
  return static_cast<float>(d);
}

bool Variant::toBool() const {
  switch (type()) {
    case Type::Bool:
      return std::get<VBool>(v_).value != 0;
    // The words are tried first, in any letter case, then a number: " true " is true, "0.0" is
    // false, and "yes" or empty text is a type mismatch.
    case Type::Text: {
      const std::string_view t = Trim(std::get<std::string>(v_));
      if (EqualsNoCase(t, "True")) return true;
      if (EqualsNoCase(t, "False")) return false;
      return ParseDecimal(t) != 0.0;
    }
    default:
      return ToDouble(*this) != 0.0;
  }
}

// No conversion is tried here, not even from text. The reference points into this Variant and must
// not outlive it or a change of its value.
const ByteArray& Variant::bytes() const {
  if (type() != Type::Bytes) Mismatch();
  return std::get<ByteArray>(v_);
}

}  // namespace lienzo::rt
