// The embedding API of include/lienzo/lienzo.h.
#include <chrono>
#include <new>
#include <utility>

#include "control/vivorazizi_vudaza.h"
#include "lienzo/lienzo.h"
#include "platform/core/error.h"
#include "platform/inet/inet_ctrl.h"
#include "platform/runtime/automation/class_factory.h"
#include "platform/runtime/automation/type_library.h"

namespace lienzo {

namespace {

// No allocation failure may end the host: one that reaches the embedding
// boundary leaves as error 7, as the run time's own do.
template <typename Fn>
auto WithoutBadAlloc(Fn&& fn) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    rt::Raise(rt::err::kOutOfMemory);
  }
}

}  // namespace

Control Control::Create(std::string_view progId, const CreateOptions& options) {
  rt::ClassRegistry& registry = rt::ClassRegistry::Instance();
  if (rt::NamesEqual(progId, kVivoraziziVudazaProgId) && !registry.Find(progId)) {
    registry.Register(ControlClassInfo());
  }
  std::unique_ptr<rt::OleControl> object = registry.CreateObject(progId);
  const bool timeouts = options.connectTimeoutSeconds != 0 || options.progressTimeoutSeconds != 0;
  if (!options.folder.empty() || timeouts) {
    auto* control = dynamic_cast<VivoraziziVudaza*>(object.get());
    if (control == nullptr) {
      rt::Raise(rt::err::kInvalidCall, "The class takes no download folder or time-outs",
                kVivoraziziVudazaProgId);
    }
    if (!options.folder.empty()) control->SetFolder(options.folder);
    // The component refuses a time-out that is not positive (error 380).
    if (options.connectTimeoutSeconds != 0) {
      control->inetCtrl().SetConnectTimeout(std::chrono::seconds(options.connectTimeoutSeconds));
    }
    if (options.progressTimeoutSeconds != 0) {
      // A host's time-out is what the user waits for a transfer that makes no
      // headway: a peer that drips bytes below the low-speed rate is held to
      // it as well as one that sends nothing.
      const std::chrono::seconds timeout(options.progressTimeoutSeconds);
      control->inetCtrl().SetProgressTimeout(timeout);
      control->inetCtrl().SetLowSpeedTime(timeout);
    }
  }
  return Control(std::move(object));
}

Control::Control(std::unique_ptr<rt::OleControl> control) : control_(std::move(control)) {
  if (!control_) rt::Raise(rt::err::kObjectRequired);
}
Control::Control(Control&&) noexcept = default;
Control& Control::operator=(Control&&) noexcept = default;
Control::~Control() = default;

void Control::SetSite(rt::Site* site) {
  control_->SetClientSite(site);
}
void Control::LoadProperties(const rt::PropertyBag& bag) {
  WithoutBadAlloc([&] { control_->LoadProperties(bag); });
}
void Control::Resize(int32_t widthPx, int32_t heightPx) {
  WithoutBadAlloc([&] { control_->SetExtentPx(widthPx, heightPx); });
}
int32_t Control::WidthPx() const {
  return control_->WidthPx();
}
int32_t Control::HeightPx() const {
  return control_->HeightPx();
}

rt::InvokeResult Control::Call(std::string_view method, std::vector<rt::Variant> args) {
  return rt::SafeInvokeByName(*control_, method, rt::InvokeKind::Method, args);
}

rt::InvokeResult Control::Call(int32_t dispid, std::vector<rt::Variant> args) {
  return rt::SafeInvoke(*control_, dispid, rt::InvokeKind::Method, args);
}

void Control::MouseUp(int16_t button, float xPx, float yPx, int16_t shift) {
  WithoutBadAlloc([&] { control_->MouseUp(button, shift, xPx, yPx); });
}

void Control::CancelTransfer() {
  if (auto* control = dynamic_cast<VivoraziziVudaza*>(control_.get())) control->inetCtrl().Cancel();
}

rt::Snapshot Control::Render() const {
  return WithoutBadAlloc([&] { return control_->Render(); });
}

}  // namespace lienzo
