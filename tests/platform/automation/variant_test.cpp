/*
 * Checks how a Variant converts to text, integers, a single, a boolean and bytes, for each kind of
 * value it is given here. Most tests are tables that pair an input with either the expected result
 * or the error number raised. A result is compared only when no error is expected. Missing
 * arguments, text that is not a number and values out of range each have their own error.
 */
#include "lienzo/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/error.h"
#include "tests/support/error_of.h"

namespace lienzo::rt {
namespace {

using lienzo::testing::ErrorOf;

// Runs a conversion; returns the error number it raised, 0 when none.
TEST(VariantText, Conversions) {
  struct Case {
    Variant in;
    const char* text;  // expected when `error` is 0
    int32_t error;
  };
  // Singles print with at most seven significant digits: 1234567.8 rounds to 1234568, and 12345678
  // needs an exponent, giving 1.234568E+07. Small values switch between 0.0001 and 0.00001, and
  // negative zero loses its sign. A boolean holding 1 instead of the usual -1 still reads True.
  const Case cases[] = {
      {Variant{}, "", 0},
      {Variant{int16_t{-5}}, "-5", 0},
      {Variant{int32_t{2147483647}}, "2147483647", 0},
      {Variant{333.0f}, "333", 0},
      {Variant{333.5f}, "333.5", 0},
      {Variant{0.1f}, "0.1", 0},
      {Variant{-0.0f}, "0", 0},
      {Variant{1234567.8f}, "1234568", 0},
      {Variant{12345678.0f}, "1.234568E+07", 0},
      {Variant{0.0001f}, "0.0001", 0},
      {Variant{0.00001f}, "1E-05", 0},
      {Variant{kTrue}, "True", 0},
      {Variant{kFalse}, "False", 0},
      {Variant{VBool{1}}, "True", 0},
      {Variant{"Hola"}, "Hola", 0},
      {Variant{ByteArray{'h', 'i'}}, "hi", 0},
      {Variant{Missing{}}, "", err::kArgNotOptional},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string got;
    EXPECT_EQ(ErrorOf([&] { got = c.in.toText(); }), c.error);
    if (c.error == 0) {
      EXPECT_EQ(got, c.text);
    }
  }
}

TEST(VariantNumber, ToIntegersRoundHalfEvenAndCheckRange) {
  struct Case {
    Variant in;
    int32_t i2;  // expected toI2 when i2Error is 0
    int32_t i2Error;
    int32_t i4;
    int32_t i4Error;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The range is checked after
  // rounding: 32767.5 becomes 32768, too big for toI2 but fine for toI4, while -32768.5 becomes
  // -32768 and fits both. Surrounding blanks are ignored, but the rest of the text must be a whole
  // number expression, so "1e" and "1 2" are mismatches. Text too small to represent, such as
  // 1e-400, gives 0, whereas NaN counts as overflow.
  const Case cases[] = {
      {Variant{}, 0, 0, 0, 0},
      {Variant{"2.5"}, 2, 0, 2, 0},
      {Variant{"3.5"}, 4, 0, 4, 0},
      {Variant{"-2.5"}, -2, 0, -2, 0},
      {Variant{"  12\t"}, 12, 0, 12, 0},
      {Variant{"+7"}, 7, 0, 7, 0},
      {Variant{".5"}, 0, 0, 0, 0},
      {Variant{"1.5"}, 2, 0, 2, 0},
      {Variant{"1e2"}, 100, 0, 100, 0},
      {Variant{"32767"}, 32767, 0, 32767, 0},
      {Variant{"32767.5"}, 0, err::kOverflow, 32768, 0},
      {Variant{"-32768.5"}, -32768, 0, -32768, 0},
      {Variant{"2147483648"}, 0, err::kOverflow, 0, err::kOverflow},
      {Variant{"-2147483648.5"}, 0, err::kOverflow, -2147483647 - 1, 0},
      {Variant{"1e400"}, 0, err::kOverflow, 0, err::kOverflow},
      {Variant{"1e-400"}, 0, 0, 0, 0},
      {Variant{""}, 0, err::kTypeMismatch, 0, err::kTypeMismatch},
      {Variant{"abc"}, 0, err::kTypeMismatch, 0, err::kTypeMismatch},
      {Variant{"1,5"}, 0, err::kTypeMismatch, 0, err::kTypeMismatch},
      {Variant{"0x10"}, 0, err::kTypeMismatch, 0, err::kTypeMismatch},
      {Variant{"inf"}, 0, err::kTypeMismatch, 0, err::kTypeMismatch},
      {Variant{"1e"}, 0, err::kTypeMismatch, 0, err::kTypeMismatch},
      {Variant{"."}, 0, err::kTypeMismatch, 0, err::kTypeMismatch},
      {Variant{"1 2"}, 0, err::kTypeMismatch, 0, err::kTypeMismatch},
      {Variant{int32_t{40000}}, 0, err::kOverflow, 40000, 0},
      {Variant{int32_t{-32768}}, -32768, 0, -32768, 0},
      {Variant{2.5f}, 2, 0, 2, 0},
      {Variant{-0.5f}, 0, 0, 0, 0},
      {Variant{3e9f}, 0, err::kOverflow, 0, err::kOverflow},
      {Variant{nan}, 0, err::kOverflow, 0, err::kOverflow},
      {Variant{kTrue}, -1, 0, -1, 0},
      {Variant{ByteArray{1}}, 0, err::kTypeMismatch, 0, err::kTypeMismatch},
      {Variant{Missing{}}, 0, err::kArgNotOptional, 0, err::kArgNotOptional},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Traced by index, because several inputs have no text form that would identify them.
    SCOPED_TRACE(::testing::Message() << "case " << i);
    int32_t i2 = 0;
    int32_t i4 = 0;
    // The two conversions run separately since one may fail where the other succeeds, as 40000
    // does.
    EXPECT_EQ(ErrorOf([&] { i2 = c.in.toI2(); }), c.i2Error);
    EXPECT_EQ(ErrorOf([&] { i4 = c.in.toI4(); }), c.i4Error);
    if (c.i2Error == 0) {
      EXPECT_EQ(i2, c.i2);
    }
    if (c.i4Error == 0) {
      EXPECT_EQ(i4, c.i4);
    }
  }
}

TEST(VariantNumber, ToSingleAndToBool) {
  EXPECT_EQ(Variant{"333.5"}.toR4(), 333.5f);
  EXPECT_EQ(Variant{int32_t{7}}.toR4(), 7.0f);
  // True is stored as -1, and the conversion keeps that sign.
  EXPECT_EQ(Variant{kTrue}.toR4(), -1.0f);
  // The text is a valid number, but the largest single is about 3.4e38.
  EXPECT_EQ(ErrorOf([] { Variant{"1e39"}.toR4(); }), err::kOverflow);
  EXPECT_EQ(ErrorOf([] { Variant{"x"}.toR4(); }), err::kTypeMismatch);

  struct Case {
    Variant in;
    bool value;
    int32_t error;
  };
  // Text may be a boolean word in any letter case, with blanks around it, or a number; "yes" is
  // neither. 0.5 is true because the value is compared with zero unrounded, whereas rounding to an
  // integer first would give 0 and so false.
  const Case cases[] = {
      {Variant{}, false, 0},           {Variant{"true"}, true, 0},
      {Variant{" FALSE "}, false, 0},  {Variant{"0"}, false, 0},
      {Variant{"2"}, true, 0},         {Variant{"yes"}, false, err::kTypeMismatch},
      {Variant{int16_t{0}}, false, 0}, {Variant{0.5f}, true, 0},
      {Variant{kFalse}, false, 0},     {Variant{ByteArray{}}, false, err::kTypeMismatch},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(::testing::Message() << "case " << i);
    // Starts as the opposite of the expected value, so a conversion that leaves it unset cannot
    // pass.
    bool got = !cases[i].value;
    EXPECT_EQ(ErrorOf([&] { got = cases[i].in.toBool(); }), cases[i].error);
    if (cases[i].error == 0) {
      EXPECT_EQ(got, cases[i].value);
    }
  }
}

TEST(VariantBytes, OnlyAByteArrayGivesBytes) {
  const Variant bytes{ByteArray{1, 2, 3}};
  EXPECT_EQ(bytes.bytes(), (ByteArray{1, 2, 3}));
  EXPECT_EQ(bytes.type(), Variant::Type::Bytes);
  // The conversion works one way only: a byte array can become text, but text does not become
  // bytes.
  EXPECT_EQ(ErrorOf([] { Variant{"abc"}.bytes(); }), err::kTypeMismatch);
  // An empty Variant is refused too, rather than read as an array of no bytes.
  EXPECT_EQ(ErrorOf([] { Variant{}.bytes(); }), err::kTypeMismatch);
}

}  // namespace
}  // namespace lienzo::rt
