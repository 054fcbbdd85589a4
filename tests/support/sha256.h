#pragma once
// SHA-256 for tests that compare what a server received with what was sent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lienzo::testing {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t length);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // Lower-case hex digest; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const uint8_t* p);
  uint32_t h_[8];
  uint8_t buf_[64];
  size_t bufLen_ = 0;
  uint64_t total_ = 0;
};

std::string Sha256Hex(std::string_view bytes);

}  // namespace lienzo::testing
