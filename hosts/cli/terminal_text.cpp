/*
 * Copies text while replacing what a terminal could obey or not decode with printable escapes.
 * SequenceLength decides whether a byte of 0x80 or above starts valid UTF-8. A byte that does not
 * is escaped alone and the scan resumes right behind it, so a broken sequence never swallows the
 * text that follows.
 */
#include "hosts/cli/terminal_text.h"

#include <cstdint>

namespace lienzo::cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendByte(std::string& out, uint8_t b) {
  out += "\\x";
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

// The length of the valid UTF-8 sequence that starts at `s[i]`, or 0.
size_t SequenceLength(std::string_view s, size_t i) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  size_t n = 0;
  uint32_t min = 0;
  // C0 and C1 could start only overlong forms, and F5 upwards only values past U+10FFFF, so they
  // are refused here.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - i < n) return 0;
  // Keeps the payload bits of the first byte: for n = 3 the mask is 0x0F.
  uint32_t cp = b0 & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
  if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return n;
}

}  // namespace

std::string TerminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      AppendByte(out, b);
      ++i;
      continue;
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const size_t n = SequenceLength(text, i);
    if (n == 0) {
      AppendByte(out, b);
      ++i;
      continue;
    }
    // U+0080 to U+009F: C2 80 to C2 9F.
    const auto b1 = static_cast<uint8_t>(text[i + 1]);
    if (b == 0xC2 && b1 <= 0x9F) {
      out += "\\u00";
      out += kHex[b1 >> 4];
      out += kHex[b1 & 0xF];
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace lienzo::cli
