#pragma once
// The control as the benchmarks drive it: a container that answers every
// message box with OK, as the headless host does, grants every size and
// keeps what is reported to it so that a benchmark can check it; the control
// created in a folder of the benchmark's, sized as the host sizes it; and the
// two properties the transfers read.
#include <cstdint>
#include <string>
#include <vector>

#include "lienzo/lienzo.h"
#include "lienzo/property_bag.h"
#include "lienzo/site.h"

namespace lienzo::bench {

class BenchSite final : public rt::Site {
 public:
  int32_t ShowMessageBox(const std::string&, const std::string&, int32_t) override {
    return rt::vbOK;
  }
  std::string ShowPopupMenu(const std::string&, const std::vector<rt::PopupEntry>&) override {
    return {};
  }
  void PumpEvents() override {}
  void Repaint() override {}
  bool RequestExtent(int32_t, int32_t) override { return true; }
  void ReportFailure(const rt::Error& error) override { failures.push_back(error); }

  std::vector<rt::Error> failures;
};

inline Control CreateBenchControl(BenchSite& site, const std::string& folder) {
  CreateOptions options;
  options.folder = folder;
  Control control = Control::Create(kDefaultProgId, options);
  control.SetSite(&site);
  control.Resize(333, 255);
  return control;
}

// Delivers "path" and "uploadURL", as a container's start-up properties.
inline void DeliverPathAndUploadUrl(Control& control, const std::string& path,
                                    const std::string& uploadUrl) {
  rt::PropertyBag bag;
  bag.Set("path", rt::Variant(path));
  bag.Set("uploadURL", rt::Variant(uploadUrl));
  control.LoadProperties(bag);
}

}  // namespace lienzo::bench
