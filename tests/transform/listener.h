#pragma once
// What the engine's tests share: a listener that records both events and can
// answer or act in SizeImage, and a readable form of the drawing layer's call
// log. Their fixtures are tests/support/leak_check.h's.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/gdi_testing.h"
#include "transform/clsTrans.h"

namespace lienzo::testing {

struct RecordingListener : clsTransEvents {
  struct Size {
    int16_t width;
    int16_t height;
    int32_t newDc;
  };
  std::vector<Size> sizes;           // what each SizeImage received
  std::vector<std::string> errors;   // what each ClassError received
  std::vector<int32_t> liveAtError;  // live objects while ClassError ran
  // Runs inside SizeImage after recording; may change the answers or throw.
  std::function<void(int16_t&, int16_t&, int32_t&)> onSize;
  std::function<void(std::string&)> onError;

  void SizeImage(int16_t& outWidth, int16_t& outHeight, int32_t& NewDC) override {
    sizes.push_back({outWidth, outHeight, NewDC});
    if (onSize) onSize(outWidth, outHeight, NewDC);
  }
  void ClassError(std::string& outDesc) override {
    errors.push_back(outDesc);
    liveAtError.push_back(gdi::testing::LiveObjectsTotal());
    if (onError) onError(outDesc);
  }
};

// The call log as text, e.g. "SelectObject(mem,bmp)=prev". Handles are named
// from `known` and, as they appear, "mem" (made by CreateCompatibleDC), "bmp"
// (CreateCompatibleBitmap) and "prev" (what a selection replaced).
std::string DescribeCalls(const std::vector<gdi::testing::CallRecord>& log,
                          std::map<int32_t, std::string> known);

}  // namespace lienzo::testing
