#pragma once
// A request body read while it is sent, so that a large file never has to be
// held in memory: its length is fixed before the request starts (it goes out
// as Content-Length), and the transfer pulls the bytes as the connection
// takes them.
#include <cstddef>
#include <cstdint>
#include <string>

namespace lienzo::inet {

class BodySource {
 public:
  BodySource() = default;
  BodySource(const BodySource&) = delete;
  BodySource& operator=(const BodySource&) = delete;
  virtual ~BodySource() = default;

  // The body's length in bytes, the same for the whole life of the source.
  virtual uint64_t size() const = 0;

  // Fills `out` with up to `capacity` of the next bytes and returns how many;
  // 0 only once all size() bytes are out. When the bytes cannot be given as
  // promised (the file behind them changed or failed), returns kFailed with
  // `why` saying so in a sentence: the request is then abandoned, and the
  // exchange fails with that text, rather than send a body whose length
  // disagrees with its header.
  static constexpr size_t kFailed = static_cast<size_t>(-1);
  virtual size_t Read(char* out, size_t capacity, std::string* why) = 0;

  // Starts again from the first byte (a redirect that keeps the method sends
  // the body again); false when it cannot.
  virtual bool Rewind() = 0;
};

}  // namespace lienzo::inet
