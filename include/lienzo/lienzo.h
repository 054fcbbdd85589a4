#pragma once
// Lienzo's embedding API: what a C++ host needs to place the image control
// VivoraziziVudaza and drive it.
//
//   lienzo::Control control = lienzo::Control::Create();   // by programmatic name
//   control.SetSite(&mySite);               // message boxes, popups, repaints ...
//   control.Resize(333, 255);               // inner size in pixels; Resize follows
//   control.LoadProperties(bag);            // "path", "uploadURL", "debug" ...
//   rt::InvokeResult r = control.Call("rotate", {"90"});
//   if (!r.ok()) report(r.number, r.description);
//   rt::Snapshot shown = control.Render();  // 0x00RRGGBB pixels, top row first
//
// Everything runs on the host's one user-interface thread. The host keeps the
// site alive while the control uses it, and serves the run time's message loop
// (rt::MessageLoop, lienzo/message_loop.h; rt::DoEvents, lienzo/do_events.h,
// is the yield) so downloads and uploads can proceed; see
// include/lienzo/example.cpp for a complete host.
//
// Calls nest: while a message box is open, and while the control yields (a
// download storing its body, an upload waiting for its reply), the host may
// call into the control again; it must not destroy the control from there.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lienzo/do_events.h"
#include "lienzo/error.h"
#include "lienzo/export.h"
#include "lienzo/invoke_result.h"
#include "lienzo/message_loop.h"
#include "lienzo/orientation.h"
#include "lienzo/property_bag.h"
#include "lienzo/site.h"
#include "lienzo/snapshot.h"
#include "lienzo/variant.h"

namespace lienzo::rt {
// The control's own interface, behind Control::get(); its header is not part
// of the installed API.
class OleControl;
}  // namespace lienzo::rt

namespace lienzo {

inline constexpr const char* kDefaultProgId = "Lienzo.VivoraziziVudaza";

struct CreateOptions {
  // The folder of the control's download file "temporal.jpg"; empty: the
  // folder of liblienzo.so itself.
  std::string folder;
  // The transfer component's time-outs in seconds; 0: its own, 30 s for name
  // lookup, connection and TLS together, and 60 s on which no byte moves or
  // fewer than 1024 bytes a second move (the progress time-out sets both).
  int32_t connectTimeoutSeconds = 0;
  int32_t progressTimeoutSeconds = 0;
  // The most threads the picture loader decodes one picture on (a large
  // JPEG), the calling thread included; 0: one per core; negative: error 5.
  // The loader's workers are one pool for the process, so the cap holds for
  // every control in it, as the last Create that gave one set it. Every call
  // of the control still runs on the caller's thread: the workers serve a
  // load from inside it and are done before it returns.
  int32_t decodeThreads = 0;
};

// One of the control's five transforms, as its context menu and `rotate`
// know it.
struct TransformEntry {
  const char* name;     // as rotate takes it: "90", "180", "270", "horizontal", "vertical"
  const char* item;     // its context-menu item: "r90", "r180", "r270", "horizontal", "vertical"
  const char* caption;  // that item's caption: "Rotar 90\u00ba", ..., "Flip Vertical" (UTF-8)
  int32_t rotation;     // its value of the published enumeration `rotation` (rotation_90 is 3)
  Orientation turn;     // what it does to the picture
};

// Owns one embedded control (move-only).
class LIENZO_API Control {
 public:
  // Creates the control through the class registry. The Lienzo class is
  // registered first when it is not yet (as DllRegisterServer does); any other
  // name must already be registered. Fails with rt::Error 429 for a class that
  // is not registered, and 5 when options are given for a class that cannot
  // take them.
  static Control Create(std::string_view progId = kDefaultProgId,
                        const CreateOptions& options = {});
  explicit Control(std::unique_ptr<rt::OleControl> control);
  Control(Control&&) noexcept;
  Control& operator=(Control&&) noexcept;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  ~Control();

  // The container's site (not owned; null: no site).
  void SetSite(rt::Site* site);
  // The saved properties arrive. A failure inside is reported to the site.
  void LoadProperties(const rt::PropertyBag& bag);
  // The container sized the control's inner area, in pixels (the control's
  // Resize notification follows). A negative size throws rt::Error 380.
  void Resize(int32_t widthPx, int32_t heightPx);
  int32_t WidthPx() const;
  int32_t HeightPx() const;

  // Calls a published method ("rotate", "upload", "getFile", "mostrarFoto",
  // "uploadAsShown", names in any letter case) or a dispatch id. Never throws: a failure comes
  // back as the result's number and description.
  rt::InvokeResult Call(std::string_view method, std::vector<rt::Variant> args = {});
  rt::InvokeResult Call(int32_t dispid, std::vector<rt::Variant> args = {});

  // A mouse button (1 left, 2 right, 4 middle) released at (x, y) pixels of
  // the control's area.
  void MouseUp(int16_t button, float xPx, float yPx, int16_t shift = 0);

  // Stops the control's transfer under way, a download or an upload, as a
  // user's Cancel: nothing of it is stored or shown, and an upload waiting
  // for it ends with its failure. Nothing happens when none is under way.
  void CancelTransfer();

  // The five transforms, in the order of the control's context menu. Any
  // other text given to rotate mirrors left to right, as "horizontal" does.
  static std::span<const TransformEntry> Transforms();
  // What the transforms drawn since the current picture was shown amount to:
  // the identity right after a show (a download's included).
  Orientation ShownTurn() const;

  // What the control shows: its surface with its picture box at its place.
  rt::Snapshot Render() const;

  // The control itself, for anything this wrapper does not cover.
  rt::OleControl& get() const { return *control_; }

 private:
  std::unique_ptr<rt::OleControl> control_;
};

}  // namespace lienzo
