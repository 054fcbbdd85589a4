/*
 * Checks how single-precision numbers become text and how doubles are rounded to 16-bit and 32-bit
 * integers. Tables of inputs and expected results drive the loops, and input out of range has to
 * raise an Error with the overflow number, not wrap or clamp. One test changes the numeric locale
 * of the whole process and puts "C" back before its assertions, so that later tests see a decimal
 * point again.
 */
#include "platform/core/format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "platform/core/error.h"

namespace lienzo::rt {
namespace {

struct TextCase {
  float value;
  const char* text;
};

TEST(SingleToText, PlainDigitsUpToSevenSignificant) {
  // Seven significant digits decide the form: 1234567.8 still fits as 1234568, while 12345678
  // needs eight digits and becomes 1.234568E+07. On the small side 0.0001 stays plain and 0.00001
  // turns to an exponent. Negative zero loses its sign.
  const TextCase cases[] = {
      {333.0f, "333"},
      {255.0f, "255"},
      {0.0f, "0"},
      {-0.0f, "0"},
      {333.5f, "333.5"},
      {-255.25f, "-255.25"},
      {1234567.8f, "1234568"},  // rounded to seven digits, no exponent
      {9999999.0f, "9999999"},
      {32767.0f, "32767"},
      {0.1f, "0.1"},  // the float's binary tail is not shown
      {1.0f / 3.0f, "0.3333333"},
      {0.0001f, "0.0001"},
      {12345678.0f, "1.234568E+07"},
      {0.00001f, "1E-05"},
      {-3.0e20f, "-3E+20"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SingleToText(c.value), c.text) << "value " << c.value;
  }
}

TEST(SingleToText, NonFiniteValuesAreNamed) {
  EXPECT_EQ(SingleToText(std::numeric_limits<float>::infinity()), "Infinity");
  EXPECT_EQ(SingleToText(-std::numeric_limits<float>::infinity()), "-Infinity");
  EXPECT_EQ(SingleToText(std::numeric_limits<float>::quiet_NaN()), "NaN");
}

TEST(SingleToText, UsesTheLocaleDecimalSeparator) {
  const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8",  "fr_FR.UTF-8", "es_ES.UTF-8",
                              "it_IT.UTF-8", "nl_NL.UTF-8", "pt_BR.UTF-8", "ru_RU.UTF-8"};
  const char* found = nullptr;
  for (const char* name : candidates) {
    if (std::setlocale(LC_NUMERIC, name)) {
      found = name;
      break;
    }
  }
  if (!found) GTEST_SKIP() << "no locale with a decimal comma is installed";
  // Copied into a string, because a later setlocale may overwrite what localeconv points to.
  const std::string sep = std::localeconv()->decimal_point;
  const std::string half = SingleToText(333.5f);
  const std::string whole = SingleToText(333.0f);
  // Restored before the assertions, so neither their messages nor the next tests run under the
  // other locale.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(half, "333" + sep + "5") << found;
  EXPECT_EQ(whole, "333") << found;  // no separator, no grouping
}

struct RoundCase {
  double value;
  int32_t rounded;
};

TEST(CIntCLng, RoundHalfToEven) {
  const RoundCase cases[] = {
      {0.5, 0},     {1.5, 2},     {2.5, 2},         {3.5, 4},           {-0.5, 0},
      {-1.5, -2},   {-2.5, -2},   {2.4999, 2},      {2.5001, 3},        {-2.5001, -3},
      {333.0, 333}, {254.6, 255}, {32767.4, 32767}, {-32768.5, -32768},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CInt(c.value), c.rounded) << "CInt(" << c.value << ")";
    EXPECT_EQ(CLng(c.value), c.rounded) << "CLng(" << c.value << ")";
  }
  // The range applies to the rounded value: 2147483647.4 comes down to the maximum, and
  // -2147483648.5 is a tie that goes to the even minimum.
  EXPECT_EQ(CLng(2147483647.4), 2147483647);
  EXPECT_EQ(CLng(-2147483648.5), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(CLng(40000.5), 40000);
}

TEST(CIntCLng, OutOfRangeIsOverflow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 32767.5 ties to the even 32768, one too many for CInt, and -32768.6 rounds to -32769, whereas
  // -32768.5 above is still accepted.
  for (double v : {32767.5, 32768.0, -32768.6, -40000.0, 1e10, nan, inf, -inf}) {
    try {
      CInt(v);
      ADD_FAILURE() << "CInt(" << v << ") did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kOverflow) << v;
      EXPECT_EQ(e.description(), "Overflow");
    }
  }
  for (double v : {2147483647.5, 2147483648.0, -2147483648.6, 1e300, nan, inf}) {
    try {
      CLng(v);
      ADD_FAILURE() << "CLng(" << v << ") did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kOverflow) << v;
    }
  }
}

}  // namespace
}  // namespace lienzo::rt
