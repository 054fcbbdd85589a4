#pragma once
// What the control's tests share: a control created through the registry with
// a recording site and a folder of its own, proof that no drawing object
// outlives a test, and pictures with a distinct colour in every pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "control/vivorazizi_vudaza.h"
#include "lienzo/lienzo.h"
#include "platform/gdi/gdi.h"
#include "tests/support/leak_check.h"
#include "tests/support/recording_site.h"
#include "tests/support/temp_dir.h"

namespace lienzo::testing {

// A colour of its own for each pixel of pictures up to 4096 x 4096.
gdi::COLORREF PatternColour(int32_t x, int32_t y);
// Paints PatternColour over the top-left w x h pixels of `dc`.
void PaintPattern(gdi::HDC dc, int32_t w, int32_t h);
// A COLORREF as a snapshot holds it (0x00RRGGBB).
uint32_t ToSnapshotPixel(gdi::COLORREF c);

// Writes a bottom-up 24-bit BMP whose pixel (x, y) is colour(x, y).
void WriteBmp(const std::string& path, int32_t w, int32_t h,
              const std::function<gdi::COLORREF(int32_t, int32_t)>& colour);

class ControlTest : public LeakCheckedTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  Control& control() { return *control_; }
  VivoraziziVudaza& vv();
  // The container's side: the properties arrive.
  void Deliver(const std::map<std::string, std::string>& properties);
  // Turns the trace on (a delivery with debug "True" and nothing else) and
  // forgets the boxes that showed.
  void EnableTrace();
  // Picture1's pixel (x, y) as a snapshot holds it.
  uint32_t Picture1Pixel(int32_t x, int32_t y);
  // Creates the control again (after a test dropped it).
  void Recreate();

  TempDir dir_;
  RecordingSite site_;
  std::optional<Control> control_;
};

}  // namespace lienzo::testing
