#pragma once
// The dispatch layer's value type: empty, 16/32-bit integers, single, boolean
// (-1/0), text (UTF-8), byte array, and "missing" for an omitted optional
// argument.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>
#include "lienzo/export.h"

namespace lienzo::rt {

struct Missing {
  bool operator==(const Missing&) const = default;
};
struct VBool {
  int16_t value = 0;  // -1 true, 0 false
  bool operator==(const VBool&) const = default;
};
inline constexpr VBool kTrue{-1};
inline constexpr VBool kFalse{0};

using ByteArray = std::vector<uint8_t>;

class LIENZO_API Variant {
 public:
  enum class Type { Empty, I2, I4, R4, Bool, Text, Bytes, Missing };
  using Storage =
      std::variant<std::monostate, int16_t, int32_t, float, VBool, std::string, ByteArray, Missing>;

  Variant() = default;
  Variant(int16_t v) : v_(v) {}
  Variant(int32_t v) : v_(v) {}
  Variant(float v) : v_(v) {}
  Variant(VBool v) : v_(v) {}
  Variant(bool v) : v_(v ? kTrue : kFalse) {}
  Variant(std::string v) : v_(std::move(v)) {}
  Variant(const char* v) : v_(std::string(v)) {}
  Variant(ByteArray v) : v_(std::move(v)) {}
  Variant(Missing v) : v_(v) {}

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isEmpty() const { return type() == Type::Empty; }
  bool isMissing() const { return type() == Type::Missing; }
  const Storage& storage() const { return v_; }
  Storage& storage() { return v_; }

  // Conversions as the run time does them; a value that cannot be converted
  // raises error 13 "Type mismatch", out of range error 6 "Overflow".
  std::string toText() const;
  int16_t toI2() const;
  int32_t toI4() const;
  float toR4() const;
  bool toBool() const;
  const ByteArray& bytes() const;  // error 13 unless a byte array

  bool operator==(const Variant&) const = default;

 private:
  Storage v_;
};

}  // namespace lienzo::rt
