// The module's entry points for the <lienzo-control> element.
//
// Everything the page asks of the control (a method call, a right-button
// release, a new size, the start-up properties) is posted to the run time's
// queue by a small export that never suspends, and runs when the queue is
// delivered: by lienzo_pump while the module is idle, or inside a yield of
// the control (a message box, a downloaded chunk, the upload's wait), so a
// page's calls nest exactly where they nest in a native container. The yields
// suspend the module through Asyncify and return to the browser's event loop.
//
// Nothing leaves an export as a C++ exception: the page would see a bare
// pointer value, and the frames it skipped would never clean up. What an
// export catches goes to the page as a failure.
#include <emscripten.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/web/page_bridge.h"
#include "hosts/web/page_host.h"
#include "platform/core/error.h"

namespace lienzo::web {
namespace {

std::unique_ptr<PageHost>& TheHost() {
  static std::unique_ptr<PageHost> host;
  return host;
}

// The start-up properties as they arrive, one key at a time.
rt::PropertyBag& PendingProperties() {
  static rt::PropertyBag bag;
  return bag;
}

void ReportCaught(const char* where) noexcept {
  try {
    const rt::Error e = rt::CaughtError(std::string("Lienzo.web.") + where);
    if (PageHost* host = TheHost().get()) {
      host->ReportFailure(e);
    } else {
      page::Failure(e.number(), e.description(), e.source());
    }
  } catch (...) {
    // No memory left even for the report; the page keeps running.
  }
}

template <typename Fn>
void Guarded(const char* where, Fn&& fn) noexcept {
  try {
    fn();
  } catch (...) {
    ReportCaught(where);
  }
}

// Runs `task` from the queue with the page's host (none once it stopped). The
// loop's own boundary reports what the task throws.
template <typename Fn>
void PostToHost(Fn task) {
  rt::MessageLoop::Current().Post([task = std::move(task)] {
    if (PageHost* host = TheHost().get()) task(*host);
  });
}

}  // namespace
}  // namespace lienzo::web

using lienzo::web::Guarded;
using lienzo::web::PageHost;
using lienzo::web::PostToHost;
using lienzo::web::TheHost;

extern "C" {

// Creates the control with its download folder, decoding a picture on at
// most `threads` threads (the threaded module's workers and the page's own;
// 1 for the plain module); 0, or the failure's number.
EMSCRIPTEN_KEEPALIVE int lienzo_start(const char* folder, int threads) {
  try {
    lienzo::CreateOptions options{folder ? folder : ""};
    options.decodeThreads = threads > 0 ? threads : 1;
    TheHost() =
        std::make_unique<PageHost>(lienzo::Control::Create(lienzo::kDefaultProgId, options));
    return 0;
  } catch (...) {
    try {
      return lienzo::rt::CaughtError("Lienzo.web.lienzo_start").number();
    } catch (...) {
      return lienzo::rt::err::kOutOfMemory;
    }
  }
}

// Destroys the control (its transfer with it). The page calls it only while
// the module is idle, never from inside a yield.
EMSCRIPTEN_KEEPALIVE void lienzo_stop() {
  Guarded("lienzo_stop", [] { TheHost().reset(); });
}

// Delivers the queue until it is empty; the page calls it (as an asynchronous
// call) whenever something was posted while the module was idle.
EMSCRIPTEN_KEEPALIVE void lienzo_pump() {
  Guarded("lienzo_pump", [] {
    lienzo::rt::MessageLoop& loop = lienzo::rt::MessageLoop::Current();
    bool ran = false;
    while (loop.HasQueued()) {
      ran = loop.DeliverQueued() > 0 || ran;
      if (TheHost()) TheHost()->Delivered();
    }
    if (PageHost* host = TheHost().get()) {
      if (ran) host->Repaint();
      host->Idle();
    }
  });
}

EMSCRIPTEN_KEEPALIVE void lienzo_post_call(int id, const char* method, const char* argument,
                                           int hasArgument) {
  Guarded("lienzo_post_call", [&] {
    std::string name = method;
    std::optional<std::string> arg;
    if (hasArgument) arg = argument;
    PostToHost([id, name = std::move(name), arg = std::move(arg)](PageHost& host) {
      host.Call(id, name, arg);
    });
  });
}

EMSCRIPTEN_KEEPALIVE void lienzo_post_mouse_up(int button, float x, float y, int shift) {
  Guarded("lienzo_post_mouse_up", [&] {
    PostToHost([button, x, y, shift](PageHost& host) {
      host.MouseUp(static_cast<int16_t>(button), x, y, static_cast<int16_t>(shift));
    });
  });
}

EMSCRIPTEN_KEEPALIVE void lienzo_post_resize(int width, int height) {
  Guarded("lienzo_post_resize",
          [&] { PostToHost([width, height](PageHost& host) { host.Resize(width, height); }); });
}

// Stops the transfer under way, as a user's Cancel (the element is leaving
// the page).
EMSCRIPTEN_KEEPALIVE void lienzo_post_cancel() {
  Guarded("lienzo_post_cancel", [] { PostToHost([](PageHost& host) { host.CancelTransfer(); }); });
}

// The properties arrive one key at a time, then all at once.
EMSCRIPTEN_KEEPALIVE void lienzo_set_property(const char* key, const char* value) {
  Guarded("lienzo_set_property", [&] {
    lienzo::web::PendingProperties().Set(key, lienzo::rt::Variant(std::string(value)));
  });
}

EMSCRIPTEN_KEEPALIVE void lienzo_post_properties(int readyId, int loadedId) {
  Guarded("lienzo_post_properties", [&] {
    auto bag = std::make_shared<lienzo::rt::PropertyBag>(
        std::exchange(lienzo::web::PendingProperties(), lienzo::rt::PropertyBag()));
    PostToHost(
        [bag, readyId, loadedId](PageHost& host) { host.Properties(readyId, loadedId, *bag); });
  });
}

EMSCRIPTEN_KEEPALIVE void lienzo_repaint() {
  Guarded("lienzo_repaint", [] {
    if (TheHost()) TheHost()->Repaint();
  });
}

}  // extern "C"
