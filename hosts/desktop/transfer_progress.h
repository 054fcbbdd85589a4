#pragma once
// The status bar's transfer indicator: bytes moved, the total when the
// transfer announced one, the percentage, and a Cancel button, shown while a
// download or an upload runs. It shows the control's progress reports
// (Site::ReportProgress, which LienzoWidget passes on as `progressed`).
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "lienzo/site.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace lienzo {

class TransferProgress : public QWidget {
  Q_OBJECT

 public:
  // `cancel` stops the transfer under way.
  TransferProgress(QWidget* parent, std::function<void()> cancel);

  // A transfer moved: shows its figures.
  void Show(const rt::TransferProgress& progress);
  // Hides the indicator once no transfer runs (a timer asks while it shows).
  void Refresh();
  QString text() const;
  int percent() const;  // -1 while the total is unknown

  // "1.5 KiB", "12.0 MiB": the units a person reads.
  static QString Bytes(int64_t n);

 private:
  std::function<void()> cancel_;
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* button_;
  QTimer idle_;
};

}  // namespace lienzo
