#include "hosts/web/page_host.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "control/vivorazizi_vudaza.h"
#include "hosts/web/page_bridge.h"
#include "platform/core/error.h"
#include "platform/inet/inet_ctrl.h"

namespace lienzo::web {

namespace {

constexpr int kAnswerOpen = 0;

// How long the module may run yields without going back to the page: well
// inside a frame, so the page's timers and input keep their pace.
constexpr std::chrono::milliseconds kTurnInterval{4};

// mostrarFoto's own rule: a path holding these letters is an address.
constexpr const char* kRemoteMark = "ttp";

// The control's menu items and the name each one's Click hands to rotate.
struct ItemTransform {
  const char* item;
  const char* transform;
};
constexpr ItemTransform kItemTransforms[] = {
    {"r90", "90"},
    {"r180", "180"},
    {"r270", "270"},
    {"horizontal", "horizontal"},
    {"vertical", "vertical"},
};

// Where the control reports each kind of failure from (its sources read
// "Lienzo.VivoraziziVudaza.<handler>", then the raiser's own).
bool ReportedFrom(const rt::Error& error, const char* handler) {
  return error.source().find(handler) != std::string::npos;
}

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

VivoraziziVudaza& ShellOf(Control& control) {
  auto* shell = dynamic_cast<VivoraziziVudaza*>(&control.get());
  if (!shell) rt::Raise(rt::err::kCantCreateObject, "The page's control is not Lienzo's", "Lienzo");
  return *shell;
}

}  // namespace

PageHost::PageHost(Control control) : control_(std::move(control)), shell_(ShellOf(control_)) {
  control_.SetSite(this);
  rt::MessageLoop& loop = rt::MessageLoop::Current();
  loop.SetObserver(this);
  loop.SetFailureHandler([this](const rt::Error& e) { ReportFailure(e); });
}

PageHost::~PageHost() {
  rt::MessageLoop& loop = rt::MessageLoop::Current();
  loop.SetObserver(nullptr);
  loop.SetFailureHandler({});
  control_.SetSite(nullptr);
}

// --- what the page asked ---------------------------------------------------

void PageHost::Call(int id, const std::string& method, const std::optional<std::string>& argument) {
  try {
    std::vector<rt::Variant> args;
    if (argument) args.emplace_back(*argument);
    const rt::InvokeResult r = control_.Call(method, std::move(args));
    NoteShown();
    if (method == "upload" || method == "uploadAsShown") {
      ReplyArrived(id, r);
      return;
    }
    if (r.ok() && method == "rotate" && argument) {
      page::Transformed(*argument, control_.WidthPx(), control_.HeightPx());
    }
    if (r.ok() && method == "mostrarFoto" && argument &&
        argument->find(kRemoteMark) != std::string::npos) {
      // The control returned once the request was under way; the page's
      // call ends with the download's own end.
      awaitingDownload_.push_back(id);
      return;
    }
    std::string value;
    const bool hasValue = r.ok() && !r.value.isEmpty();
    if (hasValue) value = r.value.toText();
    page::CallDone(id, r.number, r.description, hasValue ? &value : nullptr);
  } catch (...) {
    const rt::Error e = rt::CaughtError("Lienzo.web");
    page::CallDone(id, e.number(), e.description(), nullptr);
  }
}

void PageHost::ReplyArrived(int id, const rt::InvokeResult& result) {
  // A reply came back unless the transfer itself failed: a success, or a
  // status the control refuses (400 and above), whose page it still stored.
  if (result.ok() || result.number == kErrUploadRejected) {
    const int32_t status = shell_.inetCtrl().ResponseCode();
    const std::string contentType = shell_.inetCtrl().ResponseContentType();
    // The reply as the download completion stored it.
    struct stat stored {};
    const double bytes = ::stat(shell_.downloadPath().c_str(), &stored) == 0
                             ? static_cast<double>(stored.st_size)
                             : 0.0;
    page::Uploaded(status, contentType, bytes);
    if (result.ok()) {
      char figures[64];
      std::snprintf(figures, sizeof figures, "%.0f", bytes);
      const std::string reply = "{\"status\":" + std::to_string(status) +
                                ",\"contentType\":" + Quoted(contentType) +
                                ",\"bytes\":" + figures + "}";
      page::CallDone(id, 0, "", &reply);
      return;
    }
  }
  page::CallDone(id, result.number, result.description, nullptr);
}

void PageHost::Properties(int readyId, int loadedId, const rt::PropertyBag& bag) {
  const int failures = propertyFailures_;
  control_.LoadProperties(bag);
  Repaint();
  NoteShown();
  page::CallDone(readyId, 0, "", nullptr);
  if (propertyFailures_ != failures && lastPropertyFailure_) {
    page::CallDone(loadedId, lastPropertyFailure_->number(), lastPropertyFailure_->description(),
                   nullptr);
  } else if (shell_.inetCtrl().StillExecuting() &&
             shell_.getFile().find(kRemoteMark) != std::string::npos) {
    awaitingDownload_.push_back(loadedId);
  } else {
    page::CallDone(loadedId, 0, "", nullptr);
  }
}

void PageHost::MouseUp(int16_t button, float xPx, float yPx, int16_t shift) {
  // A release nested inside an open menu has a menu of its own.
  std::optional<std::string> outer = std::exchange(chosenTransform_, std::nullopt);
  const int failures = clickFailures_;
  control_.MouseUp(button, xPx, yPx, shift);
  const std::optional<std::string> chosen = std::exchange(chosenTransform_, std::move(outer));
  NoteShown();
  if (chosen && clickFailures_ == failures) {
    page::Transformed(*chosen, control_.WidthPx(), control_.HeightPx());
  }
}

void PageHost::Resize(int32_t widthPx, int32_t heightPx) {
  control_.Resize(widthPx, heightPx);
  Repaint();
}

void PageHost::CancelTransfer() {
  const std::string address = shell_.inetCtrl().URL();
  const bool running = shell_.inetCtrl().StillExecuting();
  control_.CancelTransfer();
  if (running) {
    SettleDownload(kErrTransferFailed,
                   "Download failed: " + address + ": the transfer was stopped before it ended");
  }
}

void PageHost::Delivered() {
  NoteShown();
}

void PageHost::Idle() {
  NoteShown();
  // Every completion delivered has been handled by now. One that showed no
  // picture (a body the copy could not use) and reported nothing still ends
  // the wait.
  if (!awaitingDownload_.empty() && !shell_.inetCtrl().StillExecuting()) SettleDownload(0, "");
}

void PageHost::NoteShown() {
  const ole::PicturePtr& picture = shell_.picture1().Picture();
  const int32_t handle = picture ? picture->Handle() : 0;
  if (handle == shownHandle_) return;
  shownHandle_ = handle;
  if (handle == 0) return;
  const std::string path = shell_.getFile();
  page::Shown(path);
  if (shell_.IsDownloadFile(path)) SettleDownload(0, "");
}

void PageHost::SettleDownload(int32_t number, const std::string& description) {
  const std::vector<int> waiting = std::exchange(awaitingDownload_, {});
  for (const int id : waiting) page::CallDone(id, number, description, nullptr);
}

// --- rt::Site --------------------------------------------------------------

int PageHost::WaitForAnswer(int token) {
  int answer;
  while ((answer = page::Answer(token)) == kAnswerOpen) {
    Repaint();
    page::Wait(-1);
    rt::MessageLoop::Current().DeliverQueued();
    Delivered();
  }
  return answer;
}

int32_t PageHost::ShowMessageBox(const std::string& text, const std::string& title, int32_t style) {
  return WaitForAnswer(page::OpenBox(text, title, style));
}

std::string PageHost::ShowPopupMenu(const std::string& menuCaption,
                                    const std::vector<rt::PopupEntry>& items) {
  std::string json = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) json += ",";
    json += "{\"caption\":" + Quoted(items[i].caption) +
            ",\"enabled\":" + (items[i].enabled ? "true" : "false") +
            ",\"checked\":" + (items[i].checked ? "true" : "false") + "}";
  }
  json += "]";
  // The page answers with the chosen item's position plus one, or -1 for none.
  const int answer = WaitForAnswer(page::OpenMenu(menuCaption, json));
  if (answer < 1 || static_cast<size_t>(answer) > items.size()) return {};
  const rt::PopupEntry& chosen = items[static_cast<size_t>(answer - 1)];
  for (const ItemTransform& known : kItemTransforms) {
    if (chosen.name == known.item) chosenTransform_ = known.transform;
  }
  return chosen.name;
}

void PageHost::PumpEvents() {
  // Back to the browser: its timers, input and fetches run. While a transfer
  // is under way and nothing is queued, the wait ends early when the transfer
  // reports, so a wait loop sleeps rather than spins. With nothing to wait
  // for (a body stored chunk by chunk), the module goes back to the page only
  // every few milliseconds, as often as keeps it responsive, and each time
  // for one task; the yields in between cost what they cost natively. What
  // the page sees is brought up to date a few times a second.
  NoteShown();
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPaint_ > std::chrono::milliseconds(100)) Repaint();
  const rt::MessageLoop& loop = rt::MessageLoop::Current();
  const bool waiting = loop.Busy() && !loop.HasQueued();
  if (!waiting && now - lastTurn_ < kTurnInterval) return;
  page::Wait(waiting ? 20 : 0);
  lastTurn_ = std::chrono::steady_clock::now();
}

void PageHost::Repaint() {
  lastPaint_ = std::chrono::steady_clock::now();
  try {
    const rt::Snapshot shown = control_.Render();
    rgba_.resize(static_cast<size_t>(shown.width) * static_cast<size_t>(shown.height) * 4);
    for (size_t i = 0; i < shown.pixels.size(); ++i) {
      const uint32_t p = shown.pixels[i];
      rgba_[i * 4 + 0] = static_cast<uint8_t>(p >> 16);
      rgba_[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
      rgba_[i * 4 + 2] = static_cast<uint8_t>(p);
      rgba_[i * 4 + 3] = 255;
    }
    page::Paint(rgba_.data(), shown.width, shown.height);
    repaintFailed_ = false;
  } catch (...) {
    // A control too large to show fails every repaint alike: the page hears
    // of it once, until a repaint works again, and keeps what it showed.
    rgba_ = {};
    if (repaintFailed_) return;
    repaintFailed_ = true;
    try {
      ReportFailure(rt::CaughtError("Lienzo.web.Repaint"));
    } catch (...) {
      // No memory left even for the report; the page keeps running.
    }
  }
}

bool PageHost::RequestExtent(int32_t widthPx, int32_t heightPx) {
  return page::RequestExtent(widthPx, heightPx);
}

void PageHost::ReportProgress(const rt::TransferProgress& progress) {
  page::Progress(progress.direction == rt::TransferDirection::Upload,
                 static_cast<double>(progress.bytes), static_cast<double>(progress.total));
}

void PageHost::ReportFailure(const rt::Error& error) {
  page::Failure(error.number(), error.description(), error.source());
  if (ReportedFrom(error, "_Click")) ++clickFailures_;
  if (ReportedFrom(error, ".UserControl_ReadProperties")) {
    ++propertyFailures_;
    lastPropertyFailure_ = error;
  }
  // A download's completion has no caller, but a page that asked for the
  // picture waits for it.
  if (ReportedFrom(error, ".InetCtrl_StateChanged")) {
    SettleDownload(error.number(), error.description());
  }
}

void PageHost::Posted() {
  page::Schedule();
}

}  // namespace lienzo::web
