#pragma once
// VivoraziziVudaza: the image control. It shows one picture stretched to its
// inner size, turns or mirrors what it shows from a right-click menu or from
// `rotate`, downloads remote pictures through its transfer component, and
// uploads the current file as multipart/form-data.
//
// Failures. A published method lets an rt::Error travel to its caller (through
// Invoke, to the container as the call's failure). A notification (the
// properties, a resize, a mouse release, a menu click, the transfer component's
// state change) has no caller: it catches everything at its own boundary and
// reports it through Site::ReportFailure with the error's number and
// description; the source names the control and the notification, e.g.
// "Lienzo.VivoraziziVudaza.UserControl_ReadProperties", followed by the
// raiser's own source in parentheses when it has a specific one. The members
// keep what they held when the failure happened, and the control stays usable.
// An error that leaves `rotate` started from a menu item is reported the same
// way, at that item's Click.
//
// Re-entry. Message boxes and the yields of the download and the upload run
// the container's loop, so calls and notifications can nest inside any of
// them. Nothing is locked, but nothing nested can pull an object out from under
// the frame that uses it: every transform owns its own engine for its whole
// call, and a second completed response that arrives while a body is being
// stored waits until the first is done.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lienzo/lienzo.h"
#include "platform/runtime/automation/class_registry.h"
#include "platform/runtime/automation/ole_control.h"
#include "platform/runtime/ui/menu.h"
#include "platform/runtime/ui/picture_box.h"
#include "platform/runtime/ui/user_control.h"
#include "resources/lienzo_typelib.h"
#include "transform/clsTrans.h"

namespace lienzo::rt {
class PropertyBag;
}

namespace lienzo::inet {
class InetCtrl;
}

namespace lienzo {

// The control's identity and the dispatch ids of its default interface
// _VivoraziziVudaza (kVivoraziziVudazaProgId, kDispidRotate, ...) are those
// the Lienzo type library publishes: resources/lienzo_typelib.h.

// The application's title: the caption of a message box that names no other.
inline constexpr const char* kAppTitle = "Marco Foto";

// The control's design size in twips (333 x 255 pixels), its size until the
// container sizes it.
inline constexpr int32_t kDesignWidthTwips = 4995;
inline constexpr int32_t kDesignHeightTwips = 3825;

// Failed exchanges (numbers in the range automation leaves to components,
// vbObjectError + 513 and + 514): a transfer that failed (state 11), raised
// by upload() or reported to the site for a download, and an upload that the
// server answered with an error status.
inline constexpr int32_t kVbObjectError = static_cast<int32_t>(0x80040000u);
inline constexpr int32_t kErrTransferFailed = kVbObjectError + 513;  // state 11
inline constexpr int32_t kErrUploadRejected = kVbObjectError + 514;  // HTTP status >= 400

// The registration of the control class: programmatic name, class identifier,
// misc status and a factory making controls with the default options.
rt::ClassInfo ControlClassInfo();

// The file every completed response is stored in, in the control's folder.
inline constexpr const char* kDownloadFileName = "temporal.jpg";

class VivoraziziVudaza final : public rt::UserControl,
                               public rt::OleControl,
                               private clsTransEvents {
 public:
  struct Options {
    // Where "temporal.jpg" lives; empty: the folder of the control's own
    // module (rt::AppPath()), looked up when it is first needed.
    std::string folder;
  };

  VivoraziziVudaza();
  explicit VivoraziziVudaza(Options options);
  ~VivoraziziVudaza() override;

  // --- published methods (_VivoraziziVudaza) -----------------------------
  void rotate(const std::string& tipo);
  void upload();
  std::string getFile() const;
  void mostrarFoto(const std::string& archivo);
  void uploadAsShown();

  // --- rt::Dispatch --------------------------------------------------------
  int32_t GetIdOfName(std::string_view name) const override;
  rt::Variant Invoke(int32_t dispid, rt::InvokeKind kind, std::vector<rt::Variant>& args) override;

  // --- rt::OleControl (container side) -------------------------------------
  void SetClientSite(rt::Site* site) override { SetSite(site); }
  void SetExtentPx(int32_t widthPx, int32_t heightPx) override {
    rt::UserControl::SetExtentPx(widthPx, heightPx);
  }
  int32_t WidthPx() const override { return rt::UserControl::WidthPx(); }
  int32_t HeightPx() const override { return rt::UserControl::HeightPx(); }
  void LoadProperties(const rt::PropertyBag& bag) override;
  void MouseUp(int16_t button, int16_t shift, float xPx, float yPx) override;
  rt::Snapshot Render() const override { return Compose(); }
  // The folder of the download file, and the transfer component's time-outs.
  void ApplyHostSettings(const rt::HostSettings& settings) override;
  void CancelTransfer() override;

  // --- what hosts and tests may look at ----------------------------------
  rt::PictureBox& picture1() { return Picture1; }
  const rt::PictureBox& picture1() const { return Picture1; }
  inet::InetCtrl& inetCtrl() { return *InetCtrl; }
  const rt::Menu& contextMenu() const { return menuContextual; }
  bool uploading() const { return bUploading != 0; }
  // Every turn and mirror applied to Picture1 since the current file was
  // shown, composed in order.
  gdi::Orientation shownTurn() const { return shownTurn_; }
  // The five transforms: the names rotate takes (tested in this order), the
  // context menu's items and captions, and their rotation values.
  static std::span<const TransformEntry> TransformTable();
  // The folder of the download file, resolved as Options::folder says.
  std::string folder() const;
  std::string downloadPath() const;
  // Before every request: the transfer component keeps large bodies in the folder.
  void PrepareTransfer() noexcept;
  // Whether `path` names the download file (false when the folder cannot be found).
  bool IsDownloadFile(const std::string& path) const noexcept;
  // A container's choice of folder, made before the control is used.
  void SetFolder(std::string folder) { options_.folder = std::move(folder); }

 protected:
  void UserControl_Resize() override;

 private:
  // How the last upload's exchange ended, as the state handler saw it.
  struct UploadOutcome {
    std::string address;  // where the file went
    int16_t state = 0;    // 11 failed transfer, 12 completed response
    int32_t responseCode = 0;
    std::string responseInfo;
  };

  void InitializeMenu();
  void ReadProperties(const rt::PropertyBag& bag);
  void Resize();
  void debugMsg(const std::string& text);

  // Runs a notification's body; whatever it throws is reported to the site.
  void Notify(const char* handler, const std::function<void()>& body) noexcept;
  void ReportFailure(const char* handler, const rt::Error& error) noexcept;

  // Transform commands.
  void Picture1_MouseUp(int16_t button, int16_t shift, float x, float y);
  void SizeImage(int16_t& outWidth, int16_t& outHeight, int32_t& NewDC) override;
  void ClassError(std::string& outDesc) override;

  // Image display. `ownFile`: the control's own download file, loaded
  // without following a symlink at its name.
  void ShowLocal(const std::string& path, bool ownFile);
  // What download completion shows: the download file, always as a local file.
  void ShowDownloadFile(const std::string& path);
  void RequestRemote(const std::string& address);

  // Download completion. An exchange as the component described it when its
  // end was delivered.
  struct Exchange {
    std::string address;
    int32_t responseCode = 0;  // HTTP status (12) or the transfer's error (11)
    std::string responseInfo;
    bool upload = false;     // the reply to an upload's POST
    uint64_t bytesSent = 0;  // the POST's body, when it is one
  };
  void InetCtrl_StateChanged(int16_t state);
  void StoreAndShowResponse(const Exchange& exchange);
  [[noreturn]] void RaiseTransferFailed(const Exchange& exchange) const;
  void NoteUploadOutcome(int16_t state);
  uint64_t uploadBytes_ = 0;  // the body of the upload under way

  // Upload.
  // Sends the file at `path` as the part "file1" named `name` with
  // `contentType`, and waits for the exchange to end.
  void SendFile(const std::string& path, const std::string& name, std::string_view contentType);
  void RaiseIfUploadFailed(const UploadOutcome& outcome) const;

  rt::ObjectCounter alive_;  // keeps the module loaded while the control lives
  Options options_;

  // Members of the control, in their published order.
  int16_t bUploading = 0;
  std::string bDebug;
  std::string el_host;
  std::string tipo;
  std::string pagina;
  std::string file;

  // The engine of the transform under way (the innermost one when transforms
  // nest); each rotate call owns its engine, this only names it.
  clsTrans* RotImg = nullptr;

  // What uploadAsShown turns the file by: reset whenever `file` changes,
  // which shownCount_ counts.
  gdi::Orientation shownTurn_;
  uint64_t shownCount_ = 0;

  // Children, in design order.
  rt::PictureBox Picture1;
  std::unique_ptr<inet::InetCtrl> InetCtrl;
  rt::Menu menuContextual;

  // Download completion: a body is being stored, and the completions that
  // arrived meanwhile and wait their turn.
  bool storingResponse_ = false;
  std::deque<Exchange> pendingCompletions_;
  std::optional<UploadOutcome> uploadOutcome_;
};

}  // namespace lienzo
