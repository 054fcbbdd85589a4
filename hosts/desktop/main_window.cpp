#include "hosts/desktop/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>

namespace lienzo {

MainWindow::MainWindow(const QMap<QString, QString>& properties, QSize size, const QString& folder)
    : view_(new LienzoWidget(this, folder)) {
  setWindowTitle(QStringLiteral("Lienzo"));
  setCentralWidget(view_);
  connect(view_, &LienzoWidget::failed, this, [this](int number, const QString& text) {
    statusBar()->showMessage(tr("Error %1: %2").arg(number).arg(text), 8000);
  });

  QToolBar* bar = addToolBar(tr("Picture"));
  QMenu* file = menuBar()->addMenu(tr("&File"));
  auto add = [&](QMenu* menu, const QString& text, QKeySequence key, auto fn) {
    QAction* a = menu->addAction(text, this, fn);
    a->setShortcut(key);
    if (menu == file) bar->addAction(a);
    return a;
  };
  add(file, tr("Open file..."), QKeySequence::Open, [this] { OpenFile(); });
  add(file, tr("Open address..."), QKeySequence(tr("Ctrl+L")), [this] { OpenAddress(); });
  add(file, tr("Upload"), QKeySequence(tr("Ctrl+U")), [this] { Upload(); });
  add(file, tr("Upload as shown"), QKeySequence(tr("Ctrl+Shift+U")), [this] { UploadAsShown(); });
  add(file, tr("Copy current path"), QKeySequence::Copy, [this] { CopyPath(); });
  file->addSeparator();
  file->addAction(tr("Quit"), QKeySequence::Quit, qApp, &QApplication::quit);

  QMenu* turn = menuBar()->addMenu(tr("&Transform"));
  add(turn, QStringLiteral("Rotar 90\u00BA"), QKeySequence(tr("Ctrl+R")), [this] { Rotate("90"); });
  add(turn, QStringLiteral("Rotar 180\u00BA"), QKeySequence(tr("Ctrl+2")),
      [this] { Rotate("180"); });
  add(turn, QStringLiteral("Rotar 270\u00BA"), QKeySequence(tr("Ctrl+Shift+R")),
      [this] { Rotate("270"); });
  add(turn, QStringLiteral("Flip Horizontal"), QKeySequence(tr("Ctrl+H")),
      [this] { Rotate("horizontal"); });
  add(turn, QStringLiteral("Flip Vertical"), QKeySequence(tr("Ctrl+J")),
      [this] { Rotate("vertical"); });

  if (size.isValid()) view_->control().Resize(size.width(), size.height());
  view_->resize(view_->control().WidthPx(), view_->control().HeightPx());
  view_->LoadProperties(properties);
  adjustSize();
}

void MainWindow::Show(const QString& pathOrAddress) {
  view_->Call(QStringLiteral("mostrarFoto"), {pathOrAddress});
}

void MainWindow::OpenFile() {
  const QString path =
      QFileDialog::getOpenFileName(this, tr("Open picture"), QString(),
                                   tr("Pictures (*.jpg *.jpeg *.png *.gif *.bmp *.webp *.ico *.cur "
                                      "*.wmf *.emf);;All files (*)"));
  if (!path.isEmpty()) Show(path);
}

void MainWindow::OpenAddress() {
  bool ok = false;
  const QString url = QInputDialog::getText(this, tr("Open address"), tr("http address:"),
                                            QLineEdit::Normal, QStringLiteral("http://"), &ok);
  if (ok && !url.isEmpty()) Show(url);
}

void MainWindow::Upload() {
  if (view_->Call(QStringLiteral("upload")).ok()) statusBar()->showMessage(tr("Uploaded"), 4000);
}

// The picture turned and mirrored as the window shows it, at full size.
void MainWindow::UploadAsShown() {
  if (view_->Call(QStringLiteral("uploadAsShown")).ok())
    statusBar()->showMessage(tr("Uploaded as shown"), 4000);
}

void MainWindow::CopyPath() {
  QApplication::clipboard()->setText(view_->CurrentPath());
  statusBar()->showMessage(tr("Copied: %1").arg(view_->CurrentPath()), 4000);
}

void MainWindow::Rotate(const QString& how) {
  view_->Call(QStringLiteral("rotate"), {how});
}

}  // namespace lienzo
