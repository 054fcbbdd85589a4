#include "control/multipart_body.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "platform/runtime/core/file_access.h"

namespace lienzo::multipart {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Boundaries keep the fixed one's 27 hyphens and its length.
constexpr size_t kHyphens = 27;
constexpr size_t kBoundaryDigits = 13;
static_assert(kBoundary.size() == kHyphens + kBoundaryDigits);

// Everything before the file's bytes, for a boundary of kBoundary's length.
std::string Prefix(std::string_view boundary, std::string_view escapedPath,
                   std::string_view contentType) {
  std::string s;
  s.reserve(132 - kContentType.size() + contentType.size() + escapedPath.size());
  s.append("--").append(boundary).append(kCrLf);
  s.append("Content-Disposition: form-data; name=");
  s.append("\"").append(kFieldName).append("\"");
  s.append("; filename=");
  s.append("\"").append(escapedPath).append("\"");
  s.append(kCrLf);
  s.append("Content-Type: ").append(contentType);
  s.append(kCrLf).append(kCrLf);
  return s;
}

std::string Suffix(std::string_view boundary) {
  std::string s;
  s.append(kCrLf).append("--").append(boundary).append("--");
  return s;
}
constexpr size_t kSuffixBytes = 2 + 2 + kBoundary.size() + 2;

// A Horspool search: it looks at about one byte per delimiter length where
// nothing matches, and stays as fast on a file full of hyphens, where a search
// led by the delimiter's first character slowed thirty-fold.
bool ContainsDelimiter(std::string_view content, std::string_view boundary) {
  std::string delimiter = "--";
  delimiter.append(boundary);
  const size_t m = delimiter.size();
  if (content.size() < m) return false;
  std::array<size_t, 256> shift;
  shift.fill(m);
  for (size_t i = 0; i + 1 < m; ++i) shift[static_cast<uint8_t>(delimiter[i])] = m - 1 - i;
  const char last = delimiter[m - 1];
  const std::string_view head = std::string_view(delimiter).substr(0, m - 1);
  for (size_t at = 0; at + m <= content.size();) {
    const char end = content[at + m - 1];
    if (end == last && content.substr(at, m - 1) == head) return true;
    at += shift[static_cast<uint8_t>(end)];
  }
  return false;
}

uint64_t Fnv1a(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string Candidate(uint64_t value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string b(kHyphens, '-');
  for (size_t i = kBoundaryDigits; i-- > 0;) {
    b.push_back(kHex[(value >> (4 * i)) & 0xF]);
  }
  return b;
}

}  // namespace

std::string EscapeFileName(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    switch (c) {
      case '"':
        out.append("%22");
        break;
      case '\r':
        out.append("%0D");
        break;
      case '\n':
        out.append("%0A");
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string ChooseBoundary(std::string_view content) {
  if (!ContainsDelimiter(content, kBoundary)) return std::string(kBoundary);
  // Each try that fails names a delimiter present in the content, so there are
  // at most content.size() / 42 of them before one is free.
  const uint64_t seed = Fnv1a(content);
  for (uint64_t k = 0;; ++k) {
    std::string candidate = Candidate(seed + k);
    if (candidate != kBoundary && !ContainsDelimiter(content, candidate)) return candidate;
  }
}

std::string RequestHeader(std::string_view boundary) {
  std::string h = "Content-Type: multipart/form-data; boundary=";
  h.append(boundary);
  return h;
}

std::string BuildBody(std::string_view path, std::string_view content, std::string* boundary) {
  const std::string chosen = ChooseBoundary(content);
  std::string body = Prefix(chosen, EscapeFileName(path), kContentType);
  body.reserve(body.size() + content.size() + kSuffixBytes);
  body.append(content);
  body.append(Suffix(chosen));
  if (boundary) *boundary = chosen;
  return body;
}

Upload ReadFileIntoBody(const std::string& path, std::string_view fileName,
                        std::string_view contentType, bool followSymlinks) {
  rt::BinaryFile in = rt::BinaryFile::OpenRead(path, followSymlinks);
  const auto length = static_cast<size_t>(in.Length());

  Upload upload;
  std::string& body = upload.body;
  // Every candidate boundary has the fixed one's length, so the prefix can be
  // laid down before the bytes are seen and its boundary replaced afterwards.
  body = Prefix(kBoundary, EscapeFileName(fileName), contentType);
  const size_t contentStart = body.size();
  // One allocation for the whole body, the suffix included: the bytes are
  // read where they stay. A file that shrank meanwhile sends what it holds.
  // Each piece is searched for the fixed delimiter as it lands, while it is in
  // the cache (a delimiter across two pieces is found with the second);
  // another pass over the whole body is needed only if it is there.
  const size_t reach = 2 + kBoundary.size() - 1;
  bool clash = false;
  in.AppendTo(body, length, kSuffixBytes, [&](size_t from, size_t to) {
    if (clash) return;
    const size_t begin = from - contentStart > reach ? from - reach : contentStart;
    clash = ContainsDelimiter(std::string_view(body).substr(begin, to - begin), kBoundary);
  });
  in.Close();

  const std::string boundary =
      clash ? ChooseBoundary(std::string_view(body).substr(contentStart)) : std::string(kBoundary);
  if (boundary != kBoundary) body.replace(2, boundary.size(), boundary);
  body.append(Suffix(boundary));
  upload.header = RequestHeader(boundary);
  return upload;
}

}  // namespace lienzo::multipart
