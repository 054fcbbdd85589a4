// The embedding API of include/lienzo/lienzo.h.
#include <chrono>
#include <new>
#include <utility>

#include "control/vivorazizi_vudaza.h"
#include "lienzo/lienzo.h"
#include "platform/core/error.h"
#include "platform/runtime/automation/class_factory.h"
#include "platform/runtime/automation/type_library.h"
#include "platform/runtime/picture/decode_pool.h"

namespace lienzo {

namespace {

// No allocation failure may end the host: one that reaches the embedding
// boundary leaves as error 7, as the run time's own do.
template <typename Fn>
auto WithoutBadAlloc(Fn&& fn) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    // Only std::bad_alloc is translated; any other exception leaves fn's call unchanged. The
    // lambdas capture by reference, which holds because fn has finished before this frame returns.
    rt::Raise(rt::err::kOutOfMemory);
  }
}

}  // namespace

Control Control::Create(std::string_view progId, const CreateOptions& options) {
  // Checked before anything is touched, so a rejected call changes neither the thread cap nor the
  // registry.
  if (options.decodeThreads < 0) {
    rt::Raise(rt::err::kInvalidCall, "The decode thread cap cannot be negative",
              kVivoraziziVudazaProgId);
  }
  // 0 leaves the current cap as it is. The cap is not tied to the object created below, and it
  // stays set if that creation fails.
  if (options.decodeThreads != 0) rt::picture::SetDecodeThreadCap(options.decodeThreads);
  rt::ClassRegistry& registry = rt::ClassRegistry::Instance();
  // The control class is registered on first use; the Find test keeps a second Create from
  // registering it again. Any other progId must already be in the registry.
  if (rt::NamesEqual(progId, kVivoraziziVudazaProgId) && !registry.Find(progId)) {
    registry.Register(ControlClassInfo());
  }
  std::unique_ptr<rt::OleControl> object = registry.CreateObject(progId);
  rt::HostSettings settings;
  settings.folder = options.folder;
  settings.connectTimeout = std::chrono::seconds(options.connectTimeoutSeconds);
  settings.progressTimeout = std::chrono::seconds(options.progressTimeoutSeconds);
  // Applied before the Control is handed out, so the caller's first request already runs with its
  // folder and timeouts.
  object->ApplyHostSettings(settings);
  return Control(std::move(object));
}

Control::Control(std::unique_ptr<rt::OleControl> control) : control_(std::move(control)) {
  // The methods below dereference control_ without a test and rely on this check. A moved-from
  // Control holds null again, so it may only be assigned to or destroyed.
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
  // args is this call's own copy, so whatever the method writes into its arguments does not reach
  // the caller's vector.
  return rt::SafeInvokeByName(*control_, method, rt::InvokeKind::Method, args);
}

rt::InvokeResult Control::Call(int32_t dispid, std::vector<rt::Variant> args) {
  return rt::SafeInvoke(*control_, dispid, rt::InvokeKind::Method, args);
}

void Control::MouseUp(int16_t button, float xPx, float yPx, int16_t shift) {
  // The order changes here: shift comes last in this API but second in the control's MouseUp.
  WithoutBadAlloc([&] { control_->MouseUp(button, shift, xPx, yPx); });
}

void Control::CancelTransfer() {
  control_->CancelTransfer();
}

std::span<const TransformEntry> Control::Transforms() {
  return VivoraziziVudaza::TransformTable();
}

Orientation Control::ShownTurn() const {
  // Create accepts any registered progId, so the object may be of another class; the cast then
  // gives null and the turn reads as kIdentity.
  const auto* control = dynamic_cast<const VivoraziziVudaza*>(control_.get());
  return control != nullptr ? control->shownTurn() : kIdentity;
}

rt::Snapshot Control::Render() const {
  return WithoutBadAlloc([&] { return control_->Render(); });
}

}  // namespace lienzo
