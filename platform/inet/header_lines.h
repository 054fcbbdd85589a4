#pragma once
// The caller's extra request headers. They arrive as one text, lines separated
// by CR LF (or LF alone); each must be a single "Name: value" header line.
// Anything that could change the request's framing is refused rather than
// mended, so what goes out is exactly what the caller asked for or nothing:
//   - a bare CR, a NUL or another control character (tabs excepted);
//   - an empty line between lines (it would end the header block early);
//   - a continuation line (starting with a blank);
//   - a name that is not an HTTP token, or no colon;
//   - Content-Length or Transfer-Encoding: the body's length is the
//     component's to state, and a false one would let the rest of the body
//     be read as another request on the same connection.
// Line ends after the last line are ignored. A line "Name:" with nothing
// after the colon removes a header that would otherwise be sent (Accept, for
// one).
#include <string>
#include <string_view>
#include <vector>

namespace lienzo::inet {

// The header lines to send, in order, without line ends. Throws rt::Error 5
// with a description of the first offending line.
std::vector<std::string> ParseExtraHeaders(std::string_view text);

// True when `lines` sets the header `name` (compared without case).
bool HasHeader(const std::vector<std::string>& lines, std::string_view name);

}  // namespace lienzo::inet
