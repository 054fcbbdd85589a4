#pragma once
// The control's container in a web page: one per module instance, so one per
// <lienzo-control> element. It is the control's site (message boxes and the
// menu become the element's dialog and menu, repaints its canvas) and the run
// time's loop observer, and it runs what the page asks (calls, the start-up
// properties, mouse releases, sizes) from the run time's queue.
//
// Besides the control's own answers it tells the page what a page author
// waits for, none of which the control reports itself:
//  - a picture shown: whenever Picture1 takes a new picture (a local one, a
//    download, an upload's reply), noticed each time the module gets back
//    from the control (a task, a yield, a message box's wait);
//  - the end of a download: a mostrarFoto call of an address, and the
//    start-up picture, are answered only once the download's completion has
//    shown its picture, or with the failure the completion reported;
//  - a transform and an upload's reply, with the figures the page wants.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lienzo/lienzo.h"
#include "lienzo/message_loop.h"

namespace lienzo {
class VivoraziziVudaza;
}

namespace lienzo::web {

class PageHost final : public rt::Site, public rt::LoopObserver {
 public:
  // Installs itself as the control's site and the loop's observer.
  explicit PageHost(Control control);
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;
  ~PageHost() override;

  // What the page asked, each run from the queue.
  void Call(int id, const std::string& method, const std::optional<std::string>& argument);
  // `readyId` is answered once the properties are read, `loadedId` once the
  // start-up picture is shown (or there is none), or with its failure.
  void Properties(int readyId, int loadedId, const rt::PropertyBag& bag);
  void MouseUp(int16_t button, float xPx, float yPx, int16_t shift);
  void Resize(int32_t widthPx, int32_t heightPx);
  void CancelTransfer();

  // The queue is delivered and the module is about to go back to the page.
  void Delivered();
  // The same at the outermost level: nothing of the control runs any more.
  void Idle();

  // --- rt::Site ----------------------------------------------------------
  int32_t ShowMessageBox(const std::string& text, const std::string& title, int32_t style) override;
  std::string ShowPopupMenu(const std::string& menuCaption,
                            const std::vector<rt::PopupEntry>& items) override;
  void PumpEvents() override;
  void Repaint() override;
  bool RequestExtent(int32_t widthPx, int32_t heightPx) override;
  void ReportFailure(const rt::Error& error) override;
  void ReportProgress(const rt::TransferProgress& progress) override;

  // --- rt::LoopObserver (only the queue matters in a page) ----------------
  void WatchChanged(int, uint32_t) override {}
  void TimerChanged(std::optional<std::chrono::milliseconds>) override {}
  void Posted() override;

 private:
  int WaitForAnswer(int token);
  // Tells the page of a picture that Picture1 took since the last look.
  void NoteShown();
  // Answers the calls that wait for the download under way.
  void SettleDownload(int32_t number, const std::string& description);
  void ReplyArrived(int id, const rt::InvokeResult& result);

  Control control_;
  VivoraziziVudaza& shell_;
  std::vector<uint8_t> rgba_;
  std::chrono::steady_clock::time_point lastPaint_;
  std::chrono::steady_clock::time_point lastTurn_;  // the module last went back to the page
  bool repaintFailed_ = false;
  // The handle of the bitmap Picture1 showed at the last look; handles carry
  // a generation, so a new picture never repeats the last one's.
  int32_t shownHandle_ = 0;
  // Calls (and the start-up picture) answered when the download ends.
  std::vector<int> awaitingDownload_;
  // The transform a menu item chose, for the mouse release that opened it.
  std::optional<std::string> chosenTransform_;
  // Failures reported from the menu items' Click, counted.
  int clickFailures_ = 0;
  // Failures reported from ReadProperties, counted, and the last one.
  int propertyFailures_ = 0;
  std::optional<rt::Error> lastPropertyFailure_;
};

}  // namespace lienzo::web
