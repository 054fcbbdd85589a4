#pragma once
// LienzoWidget: a QWidget that hosts one image control and is its site.
//
//   auto* view = new LienzoWidget(parent);
//   view->LoadProperties({{"path", "/photos/lake.jpg"}, {"debug", "False"}});
//   view->Call("rotate", {QStringLiteral("90")});
//
// It paints what the control shows, routes mouse releases to it (a right
// button release over the picture opens the "Transformar" menu as a real
// QMenu), shows the control's message boxes as QMessageBox, and has the run
// time's message loop (downloads and uploads) served from Qt's event loop with
// socket notifiers and a single-shot timer. One thread: create and use it on
// the GUI thread. Any number of widgets may live at once, created and
// destroyed in any order: the loop is served by one object of the application,
// not by a widget.
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

#include <lienzo/lienzo.h>

namespace lienzo {

class Q_DECL_EXPORT LienzoWidget : public QWidget, public rt::Site {
  Q_OBJECT

 public:
  // `folder`: where the control keeps its download file (empty: its module's folder).
  explicit LienzoWidget(QWidget* parent = nullptr, const QString& folder = {});
  ~LienzoWidget() override;

  // The start-up properties ("path", "uploadURL", "tipo", "pagina", "debug").
  void LoadProperties(const QMap<QString, QString>& properties);
  // Calls a published method; a failure is returned (and reported by `failed`).
  rt::InvokeResult Call(const QString& method, const QStringList& args = {});
  QString CurrentPath();  // getFile
  Control& control() { return control_; }

  // When the control asks for another size (a quarter turn), the widget takes
  // it and, by default, grows or shrinks its window by the same amount. A
  // container that lays the widget out itself turns that off and follows
  // `extentGranted`.
  void setAdjustsWindow(bool adjusts) { adjustsWindow_ = adjusts; }

  QSize sizeHint() const override;

  // Site.
  int32_t ShowMessageBox(const std::string& text, const std::string& title, int32_t style) override;
  std::string ShowPopupMenu(const std::string& menuCaption,
                            const std::vector<rt::PopupEntry>& items) override;
  void PumpEvents() override;
  void Repaint() override;
  bool RequestExtent(int32_t widthPx, int32_t heightPx) override;
  void ReportFailure(const rt::Error& error) override;
  void ReportProgress(const rt::TransferProgress& progress) override;

 signals:
  void failed(int number, const QString& description);
  // A transfer of the control moved (see Site::ReportProgress).
  void progressed(const lienzo::rt::TransferProgress& progress);
  // The control took a new size of its own (already applied to the widget).
  void extentGranted(QSize size);
  // An item of the control's own context menu was chosen and has run; `how`
  // is the transform's name as `rotate` takes it ("90", "horizontal", ...).
  void menuTransformed(const QString& how);
  // Queued notifications (transfer states, completed downloads) were delivered.
  void notified();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class LoopDriver;
  void AfterDelivery();

  Control control_;
  bool adjustsWindow_ = true;
  bool grantingExtent_ = false;
  bool paintFailed_ = false;              // the last paint could not render (reported once)
  std::vector<std::string> chosenItems_;  // filled while a popup is answered
};

}  // namespace lienzo
