#pragma once
// What a load of a picture came to, for the tests that hold two ways of
// loading the same file to the same result: the error number it raised, or
// the size and 32-bit pixels of the picture.
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "platform/ole/picture.h"

namespace lienzo::rt::picture {

struct LoadOutcome {
  int32_t error = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // BGRA, rows top first
  bool operator==(const LoadOutcome&) const = default;
};

// Says the error or the size (the pixels would flood a failure's message).
std::ostream& operator<<(std::ostream& os, const LoadOutcome& o);

// Runs `load`; a picture that is not a 32-bit bitmap is a test failure.
LoadOutcome OutcomeOf(const std::function<ole::PicturePtr()>& load);

}  // namespace lienzo::rt::picture
