#pragma once
// Number conversions the control uses the run time's way: a single-precision
// value as text, and rounding to 16- and 32-bit integers.
#include <cstdint>
#include <string>

namespace lienzo::rt {

// At most seven significant digits, no leading blank, the current C locale's
// LC_NUMERIC decimal separator (localeconv()). Values from 1E-4 up to below
// 1E7 are written in plain digits (333 -> "333", 333.5 -> "333.5",
// 1234567.8 -> "1234568"); outside that range the exponent form "1.234568E+07"
// is used. Negative zero is "0".
std::string SingleToText(float v);

// Round to the nearest integer, a half to the even neighbour (2.5 -> 2,
// 3.5 -> 4, -2.5 -> -2). A result outside the type's range, and NaN, raise
// error 6 "Overflow".
int16_t CInt(double v);
int32_t CLng(double v);

// The same rounding without a range check, for callers that clamp or check
// themselves; NaN gives NaN.
double RoundHalfEven(double v);

}  // namespace lienzo::rt
