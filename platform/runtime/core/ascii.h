#pragma once
// Letter case of ASCII text, the way names, header fields and keywords are
// compared here: the locale plays no part, bytes above 127 compare as they are.
#include <string_view>

namespace lienzo::rt {

constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace lienzo::rt
