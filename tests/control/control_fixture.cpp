#include "tests/control/control_fixture.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/property_bag.h"

namespace lienzo::testing {

gdi::COLORREF PatternColour(int32_t x, int32_t y) {
  return gdi::RGB(static_cast<uint8_t>(x & 0xFF), static_cast<uint8_t>(y & 0xFF),
                  static_cast<uint8_t>(((x >> 8) & 0xF) | (((y >> 8) & 0xF) << 4)));
}

void PaintPattern(gdi::HDC dc, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) gdi::SetPixelV(dc, x, y, PatternColour(x, y));
  }
}

uint32_t ToSnapshotPixel(gdi::COLORREF c) {
  return (static_cast<uint32_t>(gdi::GetRValue(c)) << 16) |
         (static_cast<uint32_t>(gdi::GetGValue(c)) << 8) | gdi::GetBValue(c);
}

void WriteBmp(const std::string& path, int32_t w, int32_t h,
              const std::function<gdi::COLORREF(int32_t, int32_t)>& colour) {
  const uint32_t rowBytes = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(h);
  std::vector<uint8_t> b;
  auto u16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  b.push_back('B');
  b.push_back('M');
  u32(54 + pixelBytes);
  u32(0);
  u32(54);
  u32(40);
  u32(static_cast<uint32_t>(w));
  u32(static_cast<uint32_t>(h));
  u16(1);
  u16(24);
  u32(0);
  u32(pixelBytes);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  for (int32_t y = h - 1; y >= 0; --y) {
    size_t start = b.size();
    for (int32_t x = 0; x < w; ++x) {
      const gdi::COLORREF c = colour(x, y);
      b.push_back(gdi::GetBValue(c));
      b.push_back(gdi::GetGValue(c));
      b.push_back(gdi::GetRValue(c));
    }
    while (b.size() - start < rowBytes) b.push_back(0);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void ControlTest::SetUp() {
  ASSERT_EQ(gdi::testing::LiveObjectsTotal(), 0) << "an earlier test leaked";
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
  gdi::testing::ClearFailures();
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), 0) << "a drawing object outlived the test";
}

VivoraziziVudaza& ControlTest::vv() {
  auto* v = dynamic_cast<VivoraziziVudaza*>(&control_->get());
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
