#pragma once
// The hosts' tests show a picture from a folder of the test's own: a fixture
// that writes it before the test runs, and the small picture most of them
// show, whose every pixel has a colour of its own so that a turn, a mirror
// or a stretch shows in what is painted or saved.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bmp_file.h"
#include "tests/support/temp_dir.h"

namespace lienzo::testing {

// 4 x 2 pixels, 0x00RRGGBB: top row a b c d, bottom row e f g h.
inline const std::vector<uint32_t> kFourByTwo = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                                 0x00FFFF, 0xFF00FF, 0x808080, 0x000000};
// The same turned a quarter turn clockwise: 2 x 4, rows e a / f b / g c / h d.
inline const std::vector<uint32_t> kFourByTwoTurned = {0x00FFFF, 0xFF0000, 0xFF00FF, 0x00FF00,
                                                       0x808080, 0x0000FF, 0x000000, 0xFFFF00};

// `picture_` is the BMP `bmp` (by default kFourByTwo), written as `name` in
// the test's folder `dir_` before the test runs.
class PictureFolderTest : public ::testing::Test {
 protected:
  explicit PictureFolderTest(const std::string& bmp = Bmp24(4, 2, kFourByTwo),
                             const std::string& name = "pic.bmp")
      : picture_(dir_.File(name)) {
    WriteFileBytes(picture_, bmp);
  }

  TempDir dir_;
  std::string picture_;
};

}  // namespace lienzo::testing
