#pragma once
// lienzo-view's window: the control plus what a page's script would offer.
#include <QMainWindow>
#include <QMap>
#include <QSize>
#include <QString>

#include "hosts/desktop/lienzo_widget.h"
#include "hosts/desktop/transfer_progress.h"
#include "hosts/desktop/view_stage.h"

class QMimeData;
class QToolBar;

namespace lienzo {

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `folder`: the control's download folder (the caller has chosen it).
  MainWindow(const QMap<QString, QString>& properties, QSize size, const QString& folder);
  LienzoWidget* view() const { return stage_->view(); }
  ViewStage* stage() const { return stage_; }
  TransferProgress* progress() const { return progress_; }

  void Show(const QString& pathOrAddress);
  void Transform(const QString& how);
  // Saves what is shown in the format the name's extension asks for; false
  // (and a message in the status bar) when it cannot.
  bool SaveShown(const QString& path);
  // The width the menu bar and the toolbar need to show all their entries.
  int NeededWidth() const;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void OpenFile();
  void OpenAddress();
  void Upload();
  void UploadAsShown();
  void SaveAs();
  void CopyPath();
  void ToggleFullScreen();
  void FitWindowTo(QSize area);
  void UpdateTitle();
  void Fail(int number, const QString& text, const QString& subject);
  static QString Dropped(const QMimeData* data);

  ViewStage* stage_;
  QToolBar* toolBar_ = nullptr;
  TransferProgress* progress_;
  bool shownOnce_ = false;
  int failures_ = 0;  // failures the control reported, counted
  QString subject_;   // what the user last asked to see: a path or an address
};

}  // namespace lienzo
