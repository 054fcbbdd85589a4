/*
 * Creates the control under test, feeds it properties as a container would and reads its drawn
 * pixels back. Recreate drops the earlier control before it makes a new one on the test's folder
 * and attaches the recording site; SetUp relies on it, and TearDown destroys the control. The
 * accessors and Deliver work on that same control, so they need one to be present.
 */
#include "tests/control/control_fixture.h"

#include <vector>

#include "lienzo/property_bag.h"
#include "platform/gdi/gdi_testing.h"
#include "tests/support/bmp_file.h"
#include "tests/support/temp_dir.h"

namespace lienzo::testing {

// Red and green carry the low 8 bits of x and y, blue the next 4 bits of each: (300, 5) gives red
// 44, green 5, blue 1.
gdi::COLORREF PatternColour(int32_t x, int32_t y) {
  return gdi::RGB(static_cast<uint8_t>(x & 0xFF), static_cast<uint8_t>(y & 0xFF),
                  static_cast<uint8_t>(((x >> 8) & 0xF) | (((y >> 8) & 0xF) << 4)));
}

void PaintPattern(gdi::HDC dc, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) gdi::SetPixelV(dc, x, y, PatternColour(x, y));
  }
}

// Red moves to the top byte: RGB(200, 40, 10) becomes 0xC8280A.
uint32_t ToSnapshotPixel(gdi::COLORREF c) {
  return (static_cast<uint32_t>(gdi::GetRValue(c)) << 16) |
         (static_cast<uint32_t>(gdi::GetGValue(c)) << 8) | gdi::GetBValue(c);
}

void WriteBmp(const std::string& path, int32_t w, int32_t h,
              const std::function<gdi::COLORREF(int32_t, int32_t)>& colour) {
  lienzo::testing::WriteFileBytes(path, lienzo::testing::Bmp24(w, h, [&](int32_t x, int32_t y) {
                                    return ToSnapshotPixel(colour(x, y));
                                  }));
}

void ControlTest::SetUp() {
  Recreate();
}

void ControlTest::Recreate() {
  control_.reset();
  CreateOptions options;
  options.folder = dir_.path();
  control_.emplace(Control::Create(kDefaultProgId, options));
  control_->SetSite(&site_);
}

void ControlTest::TearDown() {
  control_.reset();
}

VivoraziziVudaza& ControlTest::vv() {
  auto* v = dynamic_cast<VivoraziziVudaza*>(&control_->get());
  // Throws rather than returning null, so a test stops here instead of dereferencing nothing.
  if (v == nullptr) throw std::logic_error("not a VivoraziziVudaza");
  return *v;
}

void ControlTest::Deliver(const std::map<std::string, std::string>& properties) {
  rt::PropertyBag bag;
  for (const auto& [key, value] : properties) bag.Set(key, rt::Variant(value));
  control_->LoadProperties(bag);
}

void ControlTest::EnableTrace() {
  Deliver({{"debug", "True"}});
  site_.boxes.clear();
}

uint32_t ControlTest::Picture1Pixel(int32_t x, int32_t y) {
  return ToSnapshotPixel(gdi::GetPixel(vv().picture1().hDC(), x, y));
}

}  // namespace lienzo::testing
