// The checks of a caller's extra request header lines: whatever text comes
// in, either it is refused with error 5, or every line that goes out is one
// well-formed "Name: value" header that cannot end the header block, start
// another line, or state the body's framing; and the lines read back the same.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/ascii.h"
#include "platform/core/error.h"
#include "platform/inet/header_lines.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view line) {
  std::fprintf(stderr, "header line %s: \"%.*s\"\n", what, static_cast<int>(line.size()),
               line.data());
  std::abort();
}

bool TokenChar(unsigned char c) {
  return std::isalnum(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

void CheckLine(std::string_view line) {
  if (line.empty()) Fail("empty", line);
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) Fail("without a name", line);
  for (size_t i = 0; i < colon; ++i)
    if (!TokenChar(static_cast<unsigned char>(line[i]))) Fail("with a bad name", line);
  for (const char ch : line.substr(colon + 1)) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) Fail("with a control character", line);
  }
  const std::string_view name = line.substr(0, colon);
  if (lienzo::rt::EqualsNoCase(name, "Content-Length") ||
      lienzo::rt::EqualsNoCase(name, "Transfer-Encoding"))
    Fail("stating the framing", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lienzo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  try {
    lines = inet::ParseExtraHeaders(text);
  } catch (const rt::Error& e) {
    if (e.number() != rt::err::kInvalidCall) {
      std::fprintf(stderr, "unexpected error %d\n", e.number());
      std::abort();
    }
    return 0;
  }
  std::string joined;
  for (const std::string& line : lines) {
    CheckLine(line);
    if (!inet::HasHeader(lines, line.substr(0, line.find(':')))) Fail("not found again", line);
    if (!joined.empty()) joined += "\r\n";
    joined += line;
  }
  // Accepted lines, written out as they go on the wire, read back unchanged.
  if (inet::ParseExtraHeaders(joined) != lines) Fail("read back differently", joined);
  return 0;
}
