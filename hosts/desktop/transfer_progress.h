#pragma once
// The status bar's transfer indicator: bytes moved, the total when the
// transfer announced one, the percentage, and a Cancel button, shown while a
// download or an upload runs.
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lienzo {

class TransferProgress : public QWidget {
  Q_OBJECT

 public:
  // `cancel` stops the transfer under way.
  TransferProgress(QWidget* parent, std::function<void()> cancel);

  // Looks at the run time's counters now (a timer does it while transfers run).
  void Update();
  QString text() const;
  int percent() const;  // -1 while the total is unknown

  // "1.5 KiB", "12.0 MiB": the units a person reads.
  static QString Bytes(int64_t n);

 private:
  std::function<void()> cancel_;
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* button_;
  QTimer poll_;
  int64_t startMoved_ = 0;
  int64_t startExpected_ = 0;
};

}  // namespace lienzo
