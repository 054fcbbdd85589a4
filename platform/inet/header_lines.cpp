/*
 * Turns the caller's block of extra headers into separate lines, or raises at the first one it
 * will not send. ParseExtraHeaders trims the end of the text, cuts the rest at each LF and has
 * CheckLine pass each piece before it is stored, so a caller never gets a partly checked list.
 * HasHeader then searches such a list by name.
 */
#include "platform/inet/header_lines.h"

#include "platform/core/ascii.h"
#include "platform/core/error.h"

namespace lienzo::inet {
namespace {

bool IsTokenChar(unsigned char c) {
  if (rt::IsAsciiAlnum(static_cast<char>(c))) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

// Must not return: CheckLine goes on to use `colon` as a valid index right after refusing a line
// that has none.
[[noreturn]] void Refuse(size_t lineNo, const std::string& why) {
  rt::Raise(rt::err::kInvalidCall,
            "Extra request header line " + std::to_string(lineNo) + " refused: " + why, "InetCtrl");
}

std::string_view NameOf(std::string_view line) {
  const size_t colon = line.find(':');
  return colon == std::string_view::npos ? line : line.substr(0, colon);
}

void CheckLine(std::string_view line, size_t lineNo) {
  if (line.empty()) Refuse(lineNo, "an empty line would end the request's headers");
  if (line.front() == ' ' || line.front() == '\t') {
    Refuse(lineNo, "continuation lines are not accepted");
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) Refuse(lineNo, "no colon after the header name");
  if (colon == 0) Refuse(lineNo, "the header name is empty");
  for (size_t i = 0; i < colon; ++i) {
    if (!IsTokenChar(static_cast<unsigned char>(line[i]))) {
      Refuse(lineNo, "the header name holds a character that is not allowed");
    }
  }
  // The byte is unsigned so that values from 0x80 up are not taken for negative ones and refused
  // as control characters.
  for (size_t i = colon + 1; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7f) {
      Refuse(lineNo,
             c == '\r' ? "a CR that does not end a line" : "the value holds a control character");
    }
  }
  const std::string_view name = line.substr(0, colon);
  // A blank before the colon cannot hide either name, since the token check above has already
  // refused it.
  if (rt::EqualsNoCase(name, "Content-Length") || rt::EqualsNoCase(name, "Transfer-Encoding")) {
    Refuse(lineNo, std::string(name) + " is set by the transfer itself");
  }
}

}  // namespace

std::vector<std::string> ParseExtraHeaders(std::string_view text) {
  // Line ends after the last line carry no header.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    if (text.back() == '\r' || text.size() < 2 || text[text.size() - 2] != '\r') {
      text.remove_suffix(1);
    } else {
      text.remove_suffix(2);
    }
  }
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  size_t lineNo = 1;
  for (;;) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // Drops one CR only: in the middle of the text, "A: 1\r\r\n" keeps a CR, which CheckLine
    // refuses.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    CheckLine(line, lineNo);
    lines.emplace_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
    ++lineNo;
  }
  return lines;
}

bool HasHeader(const std::vector<std::string>& lines, std::string_view name) {
  for (const auto& line : lines) {
    if (rt::EqualsNoCase(NameOf(line), name)) return true;
  }
  return false;
}

}  // namespace lienzo::inet
