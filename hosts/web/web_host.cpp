// The control's container in a web page: the <lienzo-control> element's side
// of the WebAssembly module.
//
// Everything the page asks of the control (a method call, a right-button
// release, a new size, the start-up properties) is posted to the run time's
// queue by a small export that never suspends, and runs when the queue is
// delivered: by lienzo_pump while the module is idle, or inside a yield of
// the control (a message box, a downloaded chunk, the upload's wait), so a
// page's calls nest exactly where they nest in a native container. The yields
// suspend the module through Asyncify and return to the browser's event loop.
#include <emscripten.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lienzo/lienzo.h"
#include "lienzo/message_loop.h"

// clang-format off
EM_JS(void, host_schedule, (), { Module.lienzoHost.schedule(); });
EM_ASYNC_JS(void, host_wait, (int ms), { await Module.lienzoHost.wait(ms); });
EM_JS(int, host_open_box, (const char* text, const char* title, int style), {
  return Module.lienzoHost.openBox(UTF8ToString(text), UTF8ToString(title), style);
});
EM_JS(int, host_open_menu, (const char* caption, const char* items), {
  return Module.lienzoHost.openMenu(UTF8ToString(caption), JSON.parse(UTF8ToString(items)));
});
EM_JS(int, host_answer, (int token), { return Module.lienzoHost.answer(token); });
EM_JS(void, host_paint, (const uint8_t* rgba, int width, int height), {
  Module.lienzoHost.paint(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(int, host_request_extent, (int width, int height), {
  return Module.lienzoHost.requestExtent(width, height) ? 1 : 0;
});
EM_JS(void, host_failure, (int number, const char* description, const char* source), {
  Module.lienzoHost.failure(number, UTF8ToString(description), UTF8ToString(source));
});
EM_JS(void, host_call_done, (int id, int number, const char* description, const char* value,
                             int hasValue), {
  Module.lienzoHost.callDone(id, number, UTF8ToString(description),
                             hasValue ? UTF8ToString(value) : undefined);
});
// clang-format on

namespace lienzo::web {
namespace {

constexpr int kAnswerOpen = 0;

// A JSON string literal.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The module's own wait until the page answers `token` (a box or a menu),
// delivering what the run time queues meanwhile.
int WaitForAnswer(int token, rt::Site& site) {
  int answer;
  while ((answer = host_answer(token)) == kAnswerOpen) {
    site.Repaint();
    host_wait(-1);
    rt::MessageLoop::Current().DeliverQueued();
  }
  return answer;
}

class PageSite final : public rt::Site, public rt::LoopObserver {
 public:
  explicit PageSite(Control& control) : control_(control) {}

  int32_t ShowMessageBox(const std::string& text, const std::string& title,
                         int32_t style) override {
    return WaitForAnswer(host_open_box(text.c_str(), title.c_str(), style), *this);
  }

  std::string ShowPopupMenu(const std::string& menuCaption,
                            const std::vector<rt::PopupEntry>& items) override {
    std::string json = "[";
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) json += ",";
      json += "{\"caption\":" + Quoted(items[i].caption) +
              ",\"enabled\":" + (items[i].enabled ? "true" : "false") +
              ",\"checked\":" + (items[i].checked ? "true" : "false") + "}";
    }
    json += "]";
    // The page answers with the chosen item's position plus one, or -1 for none.
    const int answer = WaitForAnswer(host_open_menu(menuCaption.c_str(), json.c_str()), *this);
    if (answer < 1 || static_cast<size_t>(answer) > items.size()) return {};
    return items[static_cast<size_t>(answer - 1)].name;
  }

  void PumpEvents() override {
    // Back to the browser once: its timers, input and fetches run. While a
    // transfer is under way and nothing is queued, the wait ends early when
    // the transfer reports, so a wait loop sleeps rather than spins.
    // What the page sees is brought up to date a few times a second.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPaint_ > std::chrono::milliseconds(100)) Repaint();
    const rt::MessageLoop& loop = rt::MessageLoop::Current();
    host_wait(loop.Busy() && !loop.HasQueued() ? 20 : 0);
  }

  void Repaint() override {
    lastPaint_ = std::chrono::steady_clock::now();
    const rt::Snapshot shown = control_.Render();
    rgba_.resize(static_cast<size_t>(shown.width) * static_cast<size_t>(shown.height) * 4);
    for (size_t i = 0; i < shown.pixels.size(); ++i) {
      const uint32_t p = shown.pixels[i];
      rgba_[i * 4 + 0] = static_cast<uint8_t>(p >> 16);
      rgba_[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
      rgba_[i * 4 + 2] = static_cast<uint8_t>(p);
      rgba_[i * 4 + 3] = 255;
    }
    host_paint(rgba_.data(), shown.width, shown.height);
  }

  bool RequestExtent(int32_t widthPx, int32_t heightPx) override {
    return host_request_extent(widthPx, heightPx) != 0;
  }

  void ReportFailure(const rt::Error& error) override {
    host_failure(error.number(), error.description().c_str(), error.source().c_str());
  }

  // The run time's loop: only the queue matters in a page (no descriptors).
  void WatchChanged(int, uint32_t) override {}
  void TimerChanged(std::optional<std::chrono::milliseconds>) override {}
  void Posted() override { host_schedule(); }

 private:
  Control& control_;
  std::vector<uint8_t> rgba_;
  std::chrono::steady_clock::time_point lastPaint_;
};

struct Host {
  Control control;
  PageSite site;
  rt::PropertyBag pending;
  explicit Host(Control made) : control(std::move(made)), site(control) {}
};

std::unique_ptr<Host>& TheHost() {
  static std::unique_ptr<Host> host;
  return host;
}

// Runs `task` from the queue with the host's control; a failure that no
// caller receives goes to the page.
template <typename Fn>
void PostToControl(Fn task) {
  rt::MessageLoop::Current().Post([task = std::move(task)] {
    Host* host = TheHost().get();
    if (!host) return;
    try {
      task(*host);
    } catch (const rt::Error& e) {
      host->site.ReportFailure(e);
    }
  });
}

}  // namespace
}  // namespace lienzo::web

using lienzo::web::Host;
using lienzo::web::PostToControl;
using lienzo::web::TheHost;

extern "C" {

// Creates the control with its download folder; 0, or the failure's number.
EMSCRIPTEN_KEEPALIVE int lienzo_start(const char* folder) {
  try {
    auto host = std::make_unique<Host>(lienzo::Control::Create(
        lienzo::kDefaultProgId, lienzo::CreateOptions{folder ? folder : ""}));
    host->control.SetSite(&host->site);
    lienzo::rt::MessageLoop& loop = lienzo::rt::MessageLoop::Current();
    loop.SetObserver(&host->site);
    loop.SetFailureHandler([](const lienzo::rt::Error& e) {
      host_failure(e.number(), e.description().c_str(), e.source().c_str());
    });
    TheHost() = std::move(host);
    return 0;
  } catch (const lienzo::rt::Error& e) {
    return e.number();
  }
}

// Delivers the queue until it is empty; the page calls it (as an asynchronous
// call) whenever something was posted while the module was idle.
EMSCRIPTEN_KEEPALIVE void lienzo_pump() {
  lienzo::rt::MessageLoop& loop = lienzo::rt::MessageLoop::Current();
  bool ran = false;
  while (loop.HasQueued()) ran = loop.DeliverQueued() > 0 || ran;
  if (ran && TheHost()) TheHost()->site.Repaint();
}

EMSCRIPTEN_KEEPALIVE void lienzo_post_call(int id, const char* method, const char* argument,
                                           int hasArgument) {
  std::string name = method;
  std::optional<std::string> arg;
  if (hasArgument) arg = argument;
  PostToControl([id, name, arg](Host& host) {
    std::vector<lienzo::rt::Variant> args;
    if (arg) args.emplace_back(*arg);
    const lienzo::rt::InvokeResult r = host.control.Call(name, std::move(args));
    std::string value;
    bool hasValue = false;
    if (r.ok() && !r.value.isEmpty()) {
      value = r.value.toText();
      hasValue = true;
    }
    host_call_done(id, r.number, r.description.c_str(), value.c_str(), hasValue ? 1 : 0);
  });
}

EMSCRIPTEN_KEEPALIVE void lienzo_post_mouse_up(int button, float x, float y, int shift) {
  PostToControl([button, x, y, shift](Host& host) {
    host.control.MouseUp(static_cast<int16_t>(button), x, y, static_cast<int16_t>(shift));
  });
}

EMSCRIPTEN_KEEPALIVE void lienzo_post_resize(int width, int height) {
  PostToControl([width, height](Host& host) {
    host.control.Resize(width, height);
    host.site.Repaint();
  });
}

// The properties arrive one key at a time, then all at once.
EMSCRIPTEN_KEEPALIVE void lienzo_set_property(const char* key, const char* value) {
  if (TheHost()) TheHost()->pending.Set(key, lienzo::rt::Variant(std::string(value)));
}

EMSCRIPTEN_KEEPALIVE void lienzo_post_properties() {
  if (!TheHost()) return;
  auto bag = std::make_shared<lienzo::rt::PropertyBag>(std::move(TheHost()->pending));
  TheHost()->pending = lienzo::rt::PropertyBag();
  PostToControl([bag](Host& host) {
    host.control.LoadProperties(*bag);
    host.site.Repaint();
  });
}

EMSCRIPTEN_KEEPALIVE void lienzo_repaint() {
  if (TheHost()) TheHost()->site.Repaint();
}

}  // extern "C"
