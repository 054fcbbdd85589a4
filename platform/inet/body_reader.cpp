#include "platform/inet/body_reader.h"

#include <string>
#include <utility>

#include "platform/core/error.h"

namespace lienzo::inet {
namespace {

constexpr int32_t kMaxChunk = 32767;

[[noreturn]] void Invalid(std::string description) {
  rt::Raise(rt::err::kInvalidCall, std::move(description), "InetCtrl");
}

}  // namespace

void BodyReader::Offer(BodySpool body) {
  if (readable_ && readable_->position() > 0) {
    // Someone is part-way through the earlier body: this one waits for its Empty.
    waiting_ = std::move(body);
  } else {
    readable_ = std::move(body);
    waiting_.reset();
  }
}

rt::Variant BodyReader::GetChunk(int32_t size, ChunkKind kind) {
  if (size < 1 || size > kMaxChunk) {
    Invalid("GetChunk reads 1 to 32767 bytes at a time, not " + std::to_string(size));
  }
  if (kind != ChunkKind::Text && kind != ChunkKind::Bytes) {
    Invalid("GetChunk's data kind is 0 (text) or 1 (byte array)");
  }
  if (!readable_) return rt::Variant();
  // Read straight into the value handed back: one allocation per chunk.
  auto fill = [&](auto& data) {
    data.resize(static_cast<size_t>(size));
    const size_t n = readable_->Read(data.data(), data.size());
    data.resize(n);
    return n;
  };
  rt::Variant chunk;
  size_t n = 0;
  if (kind == ChunkKind::Text) {
    std::string text;
    n = fill(text);
    chunk = rt::Variant(std::move(text));
  } else {
    rt::ByteArray bytes;
    n = fill(bytes);
    chunk = rt::Variant(std::move(bytes));
  }
  if (n > 0) return chunk;
  // The end: Empty, once, and the body that waited for it becomes readable.
  Advance();
  return rt::Variant();
}

bool BodyReader::StoreAs(const std::string& path) {
  if (!readable_) return false;
  bool stored = false;
  try {
    stored = readable_->StoreAs(path);
  } catch (...) {
    // The body is gone either way: let the next one through.
    Advance();
    throw;
  }
  if (!stored) return false;
  // As reading it to Empty does: the body that waited for it becomes readable.
  Advance();
  return true;
}

void BodyReader::Advance() {
  readable_.reset();
  if (waiting_) {
    readable_ = std::move(waiting_);
    waiting_.reset();
  }
}

}  // namespace lienzo::inet
