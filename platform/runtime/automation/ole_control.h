#pragma once
// What a container holds of an embedded control: its dispatch interface plus
// the container-side calls (client site, extent, saved properties, mouse,
// and reading back what it shows).
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lienzo/snapshot.h"
#include "platform/runtime/automation/dispatch.h"

namespace lienzo::rt {

class Site;
class PropertyBag;

// What a host may hand a control it creates besides its saved properties.
struct HostSettings {
  // The folder the control keeps its files in; empty: the control's own.
  std::string folder;
  // Time-outs of the control's transfers; zero: the control's own.
  std::chrono::seconds connectTimeout{0};
  std::chrono::seconds progressTimeout{0};
  bool empty() const {
    return folder.empty() && connectTimeout.count() == 0 && progressTimeout.count() == 0;
  }
};

class OleControl : public Dispatch {
 public:
  // The container's site; the control never outlives its use of it.
  virtual void SetClientSite(Site* site) = 0;
  // The container sized the control's inner area (pixels); Resize follows.
  virtual void SetExtentPx(int32_t widthPx, int32_t heightPx) = 0;
  virtual int32_t WidthPx() const = 0;
  virtual int32_t HeightPx() const = 0;
  // The saved properties arrive (ReadProperties).
  virtual void LoadProperties(const PropertyBag& bag) = 0;
  // A mouse button released at (x, y) pixels of the control's area.
  virtual void MouseUp(int16_t button, int16_t shift, float xPx, float yPx) = 0;
  // The control's surface with its children composed at their places.
  virtual Snapshot Render() const = 0;

  // Takes the host's settings before anything else reaches the control. A
  // class that keeps no files and makes no transfers refuses any setting
  // with error 5; one that cannot honour a value raises its own error.
  virtual void ApplyHostSettings(const HostSettings& settings);
  // Ends the control's transfer under way, if it has one; nothing otherwise.
  virtual void CancelTransfer() {}
};

}  // namespace lienzo::rt
