#pragma once
// lienzo-view's window: the control plus what a page's script would offer.
#include <QMainWindow>

#include "hosts/desktop/lienzo_widget.h"

namespace lienzo {

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(const QMap<QString, QString>& properties, QSize size, const QString& folder);
  LienzoWidget* view() const { return view_; }
  void Show(const QString& pathOrAddress);

 private:
  void OpenFile();
  void OpenAddress();
  void Upload();
  void UploadAsShown();
  void CopyPath();
  void Rotate(const QString& how);

  LienzoWidget* view_;
};

}  // namespace lienzo
