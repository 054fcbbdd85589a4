#include "control/multipart_body.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/file_access.h"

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

// A Horspool search: it looks at about one byte per delimiter length where
// nothing matches, and stays as fast on a file full of hyphens, where a search
// led by the delimiter's first character slowed thirty-fold. Each step waits
// for the byte it looks at and the shift it reads, so four searches run side
// by side over the four quarters of the content (each over the starting
// places of its quarter), and the processor overlaps their steps: two and a
// half times the speed of one.
bool ContainsDelimiter(std::string_view content, std::string_view boundary) {
  std::string delimiter = "--";
  delimiter.append(boundary);
  const size_t m = delimiter.size();
  if (content.size() < m) return false;
  static_assert(2 + kBoundary.size() <= 0xFF, "the shifts are kept in bytes");
  std::array<uint8_t, 256> shift;
  shift.fill(static_cast<uint8_t>(m));
  for (size_t i = 0; i + 1 < m; ++i) {
    shift[static_cast<uint8_t>(delimiter[i])] = static_cast<uint8_t>(m - 1 - i);
  }
  const char last = delimiter[m - 1];
  const std::string_view head = std::string_view(delimiter).substr(0, m - 1);
  constexpr size_t kLanes = 4;
  const size_t starts = content.size() - m + 1;
  std::array<size_t, kLanes> at;
  std::array<size_t, kLanes> stop;
  for (size_t k = 0; k < kLanes; ++k) {
    at[k] = starts * k / kLanes;
    stop[k] = starts * (k + 1) / kLanes;
  }
  const char* ends = content.data() + m - 1;
  for (bool searching = true; searching;) {
    searching = false;
    for (size_t k = 0; k < kLanes; ++k) {
      if (at[k] >= stop[k]) continue;
      searching = true;
      const char end = ends[at[k]];
      if (end == last && content.substr(at[k], m - 1) == head) return true;
      at[k] += shift[static_cast<uint8_t>(end)];
    }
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

namespace {

// Finds the delimiter of `boundary` in bytes that come in pieces, one that
// straddles two pieces included.
class DelimiterScan {
 public:
  explicit DelimiterScan(std::string_view boundary)
      : boundary_(boundary), reach_(2 + boundary.size() - 1) {}

  void Feed(std::string_view piece) {
    if (found_) return;
    // A delimiter begun in the earlier pieces ends within reach_ bytes here.
    std::string joint = tail_;
    joint.append(piece.substr(0, std::min(piece.size(), reach_)));
    found_ = ContainsDelimiter(joint, boundary_) || ContainsDelimiter(piece, boundary_);
    tail_.append(piece.substr(piece.size() > reach_ ? piece.size() - reach_ : 0));
    if (tail_.size() > reach_) tail_.erase(0, tail_.size() - reach_);
  }
  bool found() const { return found_; }

 private:
  std::string_view boundary_;
  size_t reach_;
  std::string tail_;
  bool found_ = false;
};

// The pass that chooses the boundary reads the file in pieces that stay in
// the processor's nearest caches: copying out of the page cache into a 64 KiB
// buffer costs less than half what it costs into one of 1 MiB, which the
// copy alone pushes out to memory.
constexpr size_t kPiece = size_t{64} << 10;

[[noreturn]] void RaiseChanged(const std::string& path) {
  rt::Raise(rt::err::kPathAccess, rt::DescribeError(rt::err::kPathAccess) + ": the file '" + path +
                                      "' changed while it was read for the upload");
}

// One pass over the file's `length` bytes from its start: whether they hold
// the delimiter of `boundary`, and their FNV-1a hash when `hash` is given.
bool FileHolds(rt::BinaryFile& file, uint64_t length, std::string_view boundary,
               std::vector<uint8_t>& buffer, uint64_t* hash) {
  file.Rewind();
  DelimiterScan scan(boundary);
  uint64_t h = 0xcbf29ce484222325ull;
  uint64_t done = 0;
  while (done < length) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - done));
    const size_t got = file.ReadInto(std::span<uint8_t>(buffer.data(), want));
    if (got != want) RaiseChanged(file.path());
    const std::string_view piece(reinterpret_cast<const char*>(buffer.data()), got);
    scan.Feed(piece);
    if (hash != nullptr) {
      for (const char c : piece) {
        h ^= static_cast<uint8_t>(c);
        h *= 0x100000001b3ull;
      }
    } else if (scan.found()) {
      return true;
    }
    done += got;
  }
  if (hash != nullptr) *hash = h;
  return scan.found();
}

}  // namespace

std::unique_ptr<FileBody> FileBody::Open(const std::string& path, std::string_view fileName,
                                         std::string_view contentType, bool followSymlinks) {
  std::unique_ptr<FileBody> body(new FileBody());
  body->file_ = rt::BinaryFile::OpenRead(path, followSymlinks);
  body->stamp_ = body->file_.CurrentStamp();
  body->length_ = static_cast<uint64_t>(body->stamp_.length);

  // The boundary must not occur in the bytes, so they are read through once
  // before anything is sent; the same file always gets the same boundary, the
  // one ChooseBoundary gives for its bytes.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(kPiece, body->length_ + 1)));
  std::string boundary(kBoundary);
  // The hash that seeds another boundary costs more than the search itself,
  // so it is taken in a second pass, only for a file that needs it.
  if (FileHolds(body->file_, body->length_, kBoundary, buffer, nullptr)) {
    uint64_t hash = 0;
    FileHolds(body->file_, body->length_, kBoundary, buffer, &hash);
    for (uint64_t k = 0;; ++k) {
      std::string candidate = Candidate(hash + k);
      if (candidate == kBoundary) continue;
      if (!FileHolds(body->file_, body->length_, candidate, buffer, nullptr)) {
        boundary = std::move(candidate);
        break;
      }
    }
  }
  if (body->file_.CurrentStamp() != body->stamp_) RaiseChanged(path);
  body->file_.Rewind();

  body->prefix_ = Prefix(boundary, EscapeFileName(fileName), contentType);
  body->suffix_ = Suffix(boundary);
  body->header_ = RequestHeader(boundary);
  body->boundary_ = std::move(boundary);
  body->size_ = body->prefix_.size() + body->length_ + body->suffix_.size();
  return body;
}

bool FileBody::Unchanged(std::string* why) const {
  try {
    if (file_.CurrentStamp() == stamp_) return true;
    *why = "the file '" + file_.path() +
           "' changed while it was being sent (its length or modification time is not what it "
           "was when the upload began)";
  } catch (const rt::Error& e) {
    *why = e.description();
  }
  return false;
}

size_t FileBody::Read(char* out, size_t capacity, std::string* why) {
  if (capacity == 0 || at_ >= size_) return 0;
  const uint64_t fileEnd = prefix_.size() + length_;
  if (at_ < prefix_.size()) {
    const size_t n = std::min<size_t>(capacity, prefix_.size() - static_cast<size_t>(at_));
    std::memcpy(out, prefix_.data() + at_, n);
    at_ += n;
    return n;
  }
  if (at_ < fileEnd) {
    // Checked after every piece (Open checked before the first): a change
    // made before a piece was read or while it was, shows in the stamp taken
    // after it, and abandons the request.
    const auto want = static_cast<size_t>(std::min<uint64_t>(capacity, fileEnd - at_));
    size_t got = 0;
    try {
      got = file_.ReadInto(std::span<uint8_t>(reinterpret_cast<uint8_t*>(out), want));
    } catch (const rt::Error& e) {
      *why = e.description();
      return kFailed;
    }
    if (!Unchanged(why) || got != want) {
      if (why->empty()) *why = "the file '" + file_.path() + "' ended before its length";
      return kFailed;
    }
    at_ += got;
    return got;
  }
  const auto from = static_cast<size_t>(at_ - fileEnd);
  const size_t n = std::min(capacity, suffix_.size() - from);
  std::memcpy(out, suffix_.data() + from, n);
  at_ += n;
  return n;
}

bool FileBody::Rewind() {
  try {
    file_.Rewind();
  } catch (const rt::Error&) {
    return false;
  }
  at_ = 0;
  return true;
}

}  // namespace lienzo::multipart
