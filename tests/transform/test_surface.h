#pragma once
// Drawing surfaces for the transform engine's tests and benchmarks: a
// screen-format bitmap selected into a memory surface, released in the
// drawing layer's order when it goes out of scope.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gdi/owners.h"

namespace lienzo::testing {

class TestSurface {
 public:
  TestSurface(int32_t width, int32_t height, gdi::COLORREF fill = 0);
  TestSurface(TestSurface&&) noexcept = default;
  // Member by member, an assignment would delete the surface before its bitmap.
  TestSurface& operator=(TestSurface&&) = delete;

  gdi::HDC dc() const { return dc_.get(); }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool ok() const { return dc_ && bitmap_ && selection_; }

 private:
  gdi::UniqueDc dc_;
  gdi::UniqueBitmap bitmap_;
  gdi::SelectionScope selection_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// Pictures written as letters, rows separated by '|': "abc|def". Each letter
// stands for one fixed colour; '.' is the background colour kBackground.
inline constexpr gdi::COLORREF kBackground = gdi::RGB(1, 2, 3);
gdi::COLORREF LetterColour(char letter);
// Paints the rows of `picture` at the top-left of the surface.
void Paint(gdi::HDC dc, std::string_view picture);
// Reads width x height pixels from the top-left as letters ('?' for a colour
// that is no letter's).
std::string Read(gdi::HDC dc, int32_t width, int32_t height);

}  // namespace lienzo::testing
