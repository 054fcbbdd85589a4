#pragma once
// LienzoWidget: a QWidget that hosts one image control and is its site.
//
//   auto* view = new LienzoWidget(parent);
//   view->LoadProperties({{"path", "/photos/lake.jpg"}, {"debug", "False"}});
//   view->Call("rotate", {QStringLiteral("90")});
//
// It paints what the control shows, routes mouse releases to it (a right
// button release over the picture opens the "Transformar" menu as a real
// QMenu), shows the control's message boxes as QMessageBox, and drives the
// run time's message loop (downloads and uploads) from Qt's event loop with
// socket notifiers and a single-shot timer. One thread: create and use it on
// the GUI thread. The first widget created drives the message loop.
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

#include <lienzo/lienzo.h>
#include "platform/runtime/core/message_loop.h"
#include "platform/runtime/core/site.h"

class QSocketNotifier;

namespace lienzo {

class LienzoWidget : public QWidget, public rt::Site, public rt::LoopObserver {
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

  QSize sizeHint() const override;

  // Site.
  int32_t ShowMessageBox(const std::string& text, const std::string& title, int32_t style) override;
  std::string ShowPopupMenu(const std::string& menuCaption,
                            const std::vector<rt::PopupEntry>& items) override;
  void PumpEvents() override;
  void Repaint() override;
  bool RequestExtent(int32_t widthPx, int32_t heightPx) override;
  void ReportFailure(const rt::Error& error) override;

  // Message loop.
  void WatchChanged(int fd, uint32_t events) override;
  void TimerChanged(std::optional<std::chrono::milliseconds> due) override;
  void Posted() override;

 signals:
  void failed(int number, const QString& description);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Watch {
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
  };
  void Deliver();

  Control control_;
  bool drivesLoop_ = false;
  bool grantingExtent_ = false;
  bool deliveryPending_ = false;
  QHash<int, std::shared_ptr<Watch>> watches_;
  QTimer timer_;
};

}  // namespace lienzo
