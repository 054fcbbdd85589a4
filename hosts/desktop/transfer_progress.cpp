/*
 * Shows how far a transfer has come, with a button to cancel it, and stays hidden until the first
 * report. Each report updates the label and bar and sets a timer going; the timer polls the
 * message loop and hides the indicator once that is no longer busy.
 */
#include "hosts/desktop/transfer_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "lienzo/message_loop.h"

namespace lienzo {

TransferProgress::TransferProgress(QWidget* parent, std::function<void()> cancel)
    : QWidget(parent),
      cancel_(std::move(cancel)),
      label_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      button_(new QPushButton(tr("Cancel"), this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(label_);
  row->addWidget(bar_);
  row->addWidget(button_);
  bar_->setMaximumWidth(160);
  bar_->setTextVisible(true);
  button_->setObjectName(QStringLiteral("cancelTransfer"));
  connect(button_, &QPushButton::clicked, this, [this] {
    if (cancel_) cancel_();
    // Hides the indicator at once if cancelling left the loop idle, without waiting for the next
    // tick.
    Refresh();
  });
  // A transfer's last report says nothing of its end; while the indicator
  // shows, it looks now and then whether anything still runs.
  idle_.setInterval(100);
  connect(&idle_, &QTimer::timeout, this, &TransferProgress::Refresh);
  hide();
}

QString TransferProgress::Bytes(int64_t n) {
  // Each unit gives way to the next at 1024, so 1536 bytes read "1.5 KiB".
  if (n < 1024) return tr("%1 B").arg(n);
  const double kib = static_cast<double>(n) / 1024.0;
  if (kib < 1024.0) return tr("%1 KiB").arg(kib, 0, 'f', 1);
  const double mib = kib / 1024.0;
  if (mib < 1024.0) return tr("%1 MiB").arg(mib, 0, 'f', 1);
  return tr("%1 GiB").arg(mib / 1024.0, 0, 'f', 2);
}

void TransferProgress::Show(const rt::TransferProgress& progress) {
  const int64_t moved = progress.bytes;
  const int64_t total = progress.total;
  // A total that is zero, negative or below the bytes moved counts as unknown, which keeps the
  // percentage within 0 to 100. Division rounds down: 512 of 2048 gives 25, and 100 appears only
  // when all bytes have moved.
  if (total > 0 && total >= moved) {
    const int pc = static_cast<int>(moved * 100 / total);
    bar_->setRange(0, 100);
    bar_->setValue(pc);
    label_->setText(tr("%1 of %2").arg(Bytes(moved), Bytes(total)));
  } else {
    bar_->setRange(0, 0);  // moving to and fro: no total to measure against
    label_->setText(Bytes(moved));
  }
  show();
  // A running timer is left alone, since restarting it on each report would keep putting off the
  // check.
  if (!idle_.isActive()) idle_.start();
}

void TransferProgress::Refresh() {
  if (rt::MessageLoop::Current().Busy()) return;
  idle_.stop();
  hide();
}

QString TransferProgress::text() const {
  return label_->text();
}

int TransferProgress::percent() const {
  // The range 0 to 0 set for an unknown total has a maximum of 0 and so reads as -1.
  return bar_->maximum() > 0 ? bar_->value() : -1;
}

}  // namespace lienzo
