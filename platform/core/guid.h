#pragma once
// 128-bit class, interface and library identifiers in their usual textual
// form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lienzo::rt {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};

  // Accepts the 36-character form with or without braces, either letter case.
  static constexpr std::optional<Guid> Parse(std::string_view text);
  // Upper case, braced.
  std::string ToString() const;
  bool isNull() const { return *this == Guid{}; }

  auto operator<=>(const Guid&) const = default;
};
// The layout of the identifier in memory, as the automation structures hold it.
static_assert(sizeof(Guid) == 16);

namespace detail {
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Reads `digits` hex digits at `pos`; false on a non-hex character.
constexpr bool ReadHex(std::string_view s, size_t pos, size_t digits, uint64_t& out) {
  out = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int d = HexDigit(s[pos + i]);
    if (d < 0) return false;
    out = (out << 4) | static_cast<uint64_t>(d);
  }
  return true;
}
}  // namespace detail

constexpr std::optional<Guid> Guid::Parse(std::string_view text) {
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return std::nullopt;
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  Guid g;
  uint64_t v = 0;
  if (!detail::ReadHex(text, 0, 8, v)) return std::nullopt;
  g.data1 = static_cast<uint32_t>(v);
  if (!detail::ReadHex(text, 9, 4, v)) return std::nullopt;
  g.data2 = static_cast<uint16_t>(v);
  if (!detail::ReadHex(text, 14, 4, v)) return std::nullopt;
  g.data3 = static_cast<uint16_t>(v);
  constexpr size_t kByteAt[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (size_t i = 0; i < 8; ++i) {
    if (!detail::ReadHex(text, kByteAt[i], 2, v)) return std::nullopt;
    g.data4[i] = static_cast<uint8_t>(v);
  }
  return g;
}

// For identifiers written in the source: a malformed literal stops the build
// when used in a constant expression.
constexpr Guid MakeGuid(std::string_view text) {
  const auto g = Guid::Parse(text);
  if (!g) throw std::invalid_argument("malformed identifier literal");
  return *g;
}

}  // namespace lienzo::rt
