#include "control/multipart_body.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/runtime/file_access.h"

namespace lienzo::multipart {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// The file is read in pieces of this size, each appended to the body.
constexpr size_t kReadPiece = size_t{1} << 20;
// Boundaries keep the fixed one's 27 hyphens and its length.
constexpr size_t kHyphens = 27;
constexpr size_t kBoundaryDigits = 13;
static_assert(kBoundary.size() == kHyphens + kBoundaryDigits);

// Everything before the file's bytes, for a boundary of kBoundary's length.
std::string Prefix(std::string_view boundary, std::string_view escapedPath) {
  std::string s;
  s.reserve(132 + escapedPath.size());
  s.append("--").append(boundary).append(kCrLf);
  s.append("Content-Disposition: form-data; name=");
  s.append("\"").append(kFieldName).append("\"");
  s.append("; filename=");
  s.append("\"").append(escapedPath).append("\"");
  s.append(kCrLf);
  s.append("Content-Type: ").append(kContentType);
  s.append(kCrLf).append(kCrLf);
  return s;
}

std::string Suffix(std::string_view boundary) {
  std::string s;
  s.append(kCrLf).append("--").append(boundary).append("--");
  return s;
}

bool ContainsDelimiter(std::string_view content, std::string_view boundary) {
  std::string delimiter = "--";
  delimiter.append(boundary);
  return content.find(delimiter) != std::string_view::npos;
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
  std::string body = Prefix(chosen, EscapeFileName(path));
  body.reserve(body.size() + content.size() + 46);
  body.append(content);
  body.append(Suffix(chosen));
  if (boundary) *boundary = chosen;
  return body;
}

Upload ReadFileIntoBody(const std::string& path) {
  rt::BinaryFile in = rt::BinaryFile::OpenRead(path);
  const int64_t length = in.Length();

  Upload upload;
  std::string& body = upload.body;
  // Every candidate boundary has the fixed one's length, so the prefix can be
  // laid down before the bytes are seen and its boundary replaced afterwards.
  body = Prefix(kBoundary, EscapeFileName(path));
  const size_t contentStart = body.size();
  body.reserve(contentStart + static_cast<size_t>(length) + 46);
  auto remaining = static_cast<uint64_t>(length);
  while (remaining > 0) {
    const std::vector<uint8_t> piece =
        in.Read(static_cast<size_t>(std::min<uint64_t>(remaining, kReadPiece)));
    if (piece.empty()) break;  // the file shrank meanwhile: send what it holds
    body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    remaining -= piece.size();
  }
  in.Close();

  const std::string boundary = ChooseBoundary(std::string_view(body).substr(contentStart));
  if (boundary != kBoundary) body.replace(2, boundary.size(), boundary);
  body.append(Suffix(boundary));
  upload.header = RequestHeader(boundary);
  return upload;
}

}  // namespace lienzo::multipart
