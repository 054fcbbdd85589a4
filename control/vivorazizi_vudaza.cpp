// The control shell: layout, members, the debug trace, the start-up
// properties, the size change, getFile and the dispatch interface.
#include "control/vivorazizi_vudaza.h"

#include <exception>
#include <new>
#include <utility>

#include "lienzo/property_bag.h"
#include "platform/core/error.h"
#include "platform/core/file_access.h"
#include "platform/core/format.h"
#include "platform/inet/inet_ctrl.h"
#include "platform/runtime/picture/picture_file.h"
#include "platform/runtime/ui/msgbox.h"
#include "platform/runtime/ui/system_colors.h"

namespace lienzo {

namespace {

// Design-time placement of Picture1: 4575 x 3495 twips at 0, 0. Resize moves
// it to fill the control.
constexpr float kPicture1WidthPx = 4575.0f / rt::UserControl::kTwipsPerPixel;
constexpr float kPicture1HeightPx = 3495.0f / rt::UserControl::kTwipsPerPixel;

// The text the debug trace is switched on by: compared exactly.
constexpr const char* kDebugOn = "True";

// A published method's argument list: exactly `count` arguments, none omitted.
void RequireArguments(const std::vector<rt::Variant>& args, size_t count) {
  if (args.size() > count) {
    rt::Raise(rt::err::kWrongArgumentCount);
  }
  if (args.size() < count) rt::Raise(rt::err::kArgNotOptional);
  for (const rt::Variant& a : args) {
    if (a.isMissing()) rt::Raise(rt::err::kArgNotOptional);
  }
}

}  // namespace

rt::ClassInfo ControlClassInfo() {
  rt::ClassInfo info;
  info.progId = kVivoraziziVudazaProgId;
  info.clsid = kClsidVivoraziziVudaza;
  info.miscStatus = kVivoraziziVudazaMiscStatus;
  info.factory = []() -> std::unique_ptr<rt::OleControl> {
    return std::make_unique<VivoraziziVudaza>();
  };
  return info;
}

VivoraziziVudaza::VivoraziziVudaza() : VivoraziziVudaza(Options{}) {}

VivoraziziVudaza::VivoraziziVudaza(Options options)
    : rt::UserControl(kDesignWidthTwips, kDesignHeightTwips),
      options_(std::move(options)),
      Picture1(this, "Picture1", 0.0f, 0.0f, kPicture1WidthPx, kPicture1HeightPx),
      InetCtrl(std::make_unique<inet::InetCtrl>()),
      menuContextual("menuContextual", "Transformar") {
  Picture1.SetBackColor(rt::kSysColorWindowBackground);
  Picture1.SetForeColor(rt::kSysColorWindowText);
  Picture1.MouseUp = [this](int16_t button, int16_t shift, float x, float y) {
    Notify("Picture1_MouseUp", [&] { Picture1_MouseUp(button, shift, x, y); });
  };
  InetCtrl->OnStateChanged([this](int16_t state) {
    Notify("InetCtrl_StateChanged", [&] { InetCtrl_StateChanged(state); });
  });
  // The host shows how far a transfer has got; the control itself has no
  // use for it.
  InetCtrl->OnProgress([this](const rt::TransferProgress& progress) {
    Notify("InetCtrl_Progress", [&] {
      if (rt::Site* host = site()) host->ReportProgress(progress);
    });
  });
  // Every response is stored to be loaded as a picture: one larger than the
  // loader reads fails as a transfer, before it fills the disk.
  InetCtrl->SetMaxBodySize(rt::picture::kMaxPictureFileBytes);
  InitializeMenu();
}

void VivoraziziVudaza::PrepareTransfer() noexcept {
  // Large bodies are kept in the control's folder as they arrive, so storing
  // one is a rename; without a folder (it cannot be found) they go to the
  // temporary folder, and the store reports the folder's failure as before.
  std::string spool;
  try {
    spool = folder();
  } catch (...) {
  }
  InetCtrl->SetSpoolFolder(std::move(spool));
}

VivoraziziVudaza::~VivoraziziVudaza() {
  // No notification of the transfer component may reach a control that is
  // going away.
  InetCtrl->OnStateChanged({});
  InetCtrl->OnProgress({});
}

std::string VivoraziziVudaza::folder() const {
  return options_.folder.empty() ? rt::AppPath() : options_.folder;
}

std::string VivoraziziVudaza::downloadPath() const {
  return rt::JoinPath(folder(), kDownloadFileName);
}

bool VivoraziziVudaza::IsDownloadFile(const std::string& path) const noexcept {
  try {
    return path == downloadPath();
  } catch (...) {
    return false;
  }
}

// --- failures at a notification's boundary -------------------------------

void VivoraziziVudaza::ReportFailure(const char* handler, const rt::Error& error) noexcept {
  try {
    std::string source = std::string(kVivoraziziVudazaProgId) + "." + handler;
    if (!error.source().empty() && error.source() != "Lienzo") {
      source += " (" + error.source() + ")";
    }
    // `error` is what rt::CaughtError made of the exception: never number 0.
    const rt::Error reported(error.number(), error.description(), std::move(source));
    if (rt::Site* s = site()) {
      s->ReportFailure(reported);
    } else {
      rt::WriteFailureLine(reported);
    }
  } catch (...) {
    // A site that fails while being told of a failure has nothing left to
    // tell; the container must still not end.
  }
}

void VivoraziziVudaza::Notify(const char* handler, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (...) {
    try {
      ReportFailure(handler, rt::CaughtError());
    } catch (...) {
      // No memory left even for the report; the container must still not end.
    }
  }
}

// --- layout ----------------------------------------------------------------

void VivoraziziVudaza::InitializeMenu() {
  for (const TransformEntry& item : TransformTable()) {
    rt::MenuItem& entry = menuContextual.Add(item.item, item.caption);
    const std::string handler = std::string(item.item) + "_Click";
    const std::string transform = item.name;
    entry.Click = [this, handler, transform] {
      Notify(handler.c_str(), [&] { rotate(transform); });
    };
  }
}

// --- the debug trace -------------------------------------------------------

void VivoraziziVudaza::debugMsg(const std::string& text) {
  if (bDebug != kDebugOn) return;
  rt::MsgBox(site(), text, rt::vbOKOnly | rt::vbInformation, kAppTitle);
}

// --- start-up properties ---------------------------------------------------

void VivoraziziVudaza::LoadProperties(const rt::PropertyBag& bag) {
  Notify("UserControl_ReadProperties", [&] { ReadProperties(bag); });
}

void VivoraziziVudaza::ReadProperties(const rt::PropertyBag& bag) {
  debugMsg("entra en ReadProperties");
  file = bag.ReadProperty("path", rt::Variant(std::string())).toText();
  el_host = bag.ReadProperty("uploadURL", rt::Variant(std::string())).toText();
  tipo = bag.ReadProperty("tipo", rt::Variant(std::string())).toText();
  pagina = bag.ReadProperty("pagina", rt::Variant(std::string())).toText();
  bDebug = bag.ReadProperty("debug", rt::Variant("False")).toText();

  debugMsg(" file = " + file + "\r\n" +        //
           " el_host = " + el_host + "\r\n" +  //
           " tipo = " + tipo + "\r\n" +        //
           " pagina = " + pagina + "\r\n" +    //
           " bDebug = " + bDebug);

  if (!file.empty()) {
    // Through the published interface, as a container would call it.
    std::vector<rt::Variant> args{rt::Variant(file)};
    Invoke(kDispidMostrarFoto, rt::InvokeKind::Method, args);
  }
}

// --- size change -------------------------------------------------------------

void VivoraziziVudaza::UserControl_Resize() {
  Notify("UserControl_Resize", [&] { Resize(); });
}

void VivoraziziVudaza::Resize() {
  debugMsg(rt::SingleToText(ScaleWidth()) + " X " + rt::SingleToText(ScaleHeight()));
  Picture1.Move(0.0f, 0.0f, ScaleWidth(), ScaleHeight());
}

// --- getFile -------------------------------------------------------------------

std::string VivoraziziVudaza::getFile() const {
  return file;
}

// --- mouse -----------------------------------------------------------------------

void VivoraziziVudaza::MouseUp(int16_t button, int16_t shift, float xPx, float yPx) {
  Notify("UserControl_MouseUp", [&] { DispatchMouseUp(button, shift, xPx, yPx); });
}

// --- what the host sets -----------------------------------------------------------

void VivoraziziVudaza::ApplyHostSettings(const rt::HostSettings& settings) {
  if (!settings.folder.empty()) SetFolder(settings.folder);
  // The component refuses a time-out that is not positive (error 380).
  if (settings.connectTimeout.count() != 0) InetCtrl->SetConnectTimeout(settings.connectTimeout);
  if (settings.progressTimeout.count() != 0) {
    // A host's time-out is what the user waits for a transfer that makes no
    // headway: a peer that drips bytes below the low-speed rate is held to it
    // as well as one that sends nothing.
    InetCtrl->SetProgressTimeout(settings.progressTimeout);
    InetCtrl->SetLowSpeedTime(settings.progressTimeout);
  }
}

void VivoraziziVudaza::CancelTransfer() {
  InetCtrl->Cancel();
}

// --- dispatch ---------------------------------------------------------------------

int32_t VivoraziziVudaza::GetIdOfName(std::string_view name) const {
  return VivoraziziVudazaInterface().GetIdOfName(name);
}

rt::Variant VivoraziziVudaza::Invoke(int32_t dispid, rt::InvokeKind kind,
                                     std::vector<rt::Variant>& args) {
  // Methods answer a method call and, as automation allows, a property get;
  // none of them can be assigned to.
  const bool callable = kind == rt::InvokeKind::Method || kind == rt::InvokeKind::PropertyGet;
  switch (dispid) {
    case kDispidRotate: {
      if (!callable) break;
      RequireArguments(args, 1);
      const std::string text = args[0].toText();
      rotate(text);
      return {};
    }
    case kDispidUpload:
      if (!callable) break;
      RequireArguments(args, 0);
      upload();
      return {};
    case kDispidGetFile:
      if (!callable) break;
      RequireArguments(args, 0);
      return rt::Variant(getFile());
    case kDispidMostrarFoto: {
      if (!callable) break;
      RequireArguments(args, 1);
      const std::string path = args[0].toText();
      mostrarFoto(path);
      return {};
    }
    case kDispidUploadAsShown:
      if (!callable) break;
      RequireArguments(args, 0);
      uploadAsShown();
      return {};
    default:
      break;
  }
  rt::Raise(rt::err::kNoSuchMethod);
}

}  // namespace lienzo
