#include "hosts/desktop/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QInputDialog>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <map>
#include <string_view>

#include "hosts/common/snapshot_file.h"
#include "hosts/common/transform_names.h"
#include "lienzo/error.h"

namespace lienzo {
namespace {

// Only the scheme is tested, in any letter case; anything else is treated as a path.
bool IsAddress(const QString& s) {
  return s.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
         s.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

}  // namespace

MainWindow::MainWindow(const QMap<QString, QString>& properties, QSize size, const QString& folder)
    : stage_(new ViewStage(this, folder)),
      progress_(new TransferProgress(this, [this] { view()->control().CancelTransfer(); })) {
  setWindowTitle(QStringLiteral("Lienzo"));
  setAcceptDrops(true);
  setCentralWidget(stage_);
  statusBar()->addPermanentWidget(progress_);
  connect(view(), &LienzoWidget::progressed, progress_, &TransferProgress::Show);
  connect(view(), &LienzoWidget::failed, this, [this](int number, const QString& text) {
    ++failures_;
    Fail(number, text, subject_);
  });
  connect(stage_, &ViewStage::extentWanted, this, &MainWindow::FitWindowTo);
  connect(stage_, &ViewStage::shownChanged, this, &MainWindow::UpdateTitle);

  toolBar_ = addToolBar(tr("Picture"));
  toolBar_->setObjectName(QStringLiteral("pictureToolBar"));
  QMenu* file = menuBar()->addMenu(tr("&File"));
  // Actions belong to the window itself, so their shortcuts work wherever the
  // keyboard focus is inside it, with or without a window manager.
  auto add = [&](QMenu* menu, const QString& text, const QKeySequence& key, auto fn) {
    QAction* a = menu->addAction(text, this, fn);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    if (menu == file && key != QKeySequence(QKeySequence::Quit)) toolBar_->addAction(a);
    return a;
  };
  add(file, tr("Open file..."), QKeySequence(Qt::CTRL | Qt::Key_O), [this] { OpenFile(); });
  add(file, tr("Open address..."), QKeySequence(Qt::CTRL | Qt::Key_L), [this] { OpenAddress(); });
  add(file, tr("Upload"), QKeySequence(Qt::CTRL | Qt::Key_U), [this] { Upload(); });
  add(file, tr("Upload as shown"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U),
      [this] { UploadAsShown(); });
  add(file, tr("Save shown as..."), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveAs(); });
  add(file, tr("Copy current path"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopyPath(); });
  file->addSeparator();
  add(file, tr("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });

  QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
  add(viewMenu, tr("Full screen"), QKeySequence(Qt::Key_F11), [this] { ToggleFullScreen(); });

  QMenu* turn = menuBar()->addMenu(tr("&Transform"));
  // The control's own five, with their captions; the keys are the viewer's.
  const std::map<std::string_view, QKeyCombination> kKeys = {
      {"90", Qt::CTRL | Qt::Key_R},
      {"180", Qt::CTRL | Qt::Key_2},
      {"270", Qt::CTRL | Qt::SHIFT | Qt::Key_R},
      {"horizontal", Qt::CTRL | Qt::Key_H},
      {"vertical", Qt::CTRL | Qt::Key_J},
  };
  for (const TransformEntry& item : Control::Transforms()) {
    const QString how = QString::fromUtf8(item.name);
    const auto key = kKeys.find(item.name);
    add(turn, QString::fromUtf8(item.caption),
        key != kKeys.end() ? QKeySequence(key->second) : QKeySequence(),
        [this, how] { Transform(how); });
  }

  // A quarter turn may ask for a narrow window; never narrower than the
  // menus and the toolbar need.
  setMinimumWidth(NeededWidth());
  if (size.isValid()) view()->control().Resize(size.width(), size.height());
  view()->resize(view()->control().WidthPx(), view()->control().HeightPx());
  view()->LoadProperties(properties);
  subject_ = view()->CurrentPath();
  adjustSize();
  UpdateTitle();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  // The first layout gives the picture area its size: the control keeps the
  // size it was given, centred, until the window is resized.
  if (QLayout* l = layout()) l->activate();
  // Marks this size as already served; otherwise the stage would start its rest timer and stretch
  // the picture to the area.
  stage_->Settle(stage_->size());
}

// Takes the wider of the two bars: hints of 200 and 520 with no margins give 520. The toolbar must
// exist and be filled first.
int MainWindow::NeededWidth() const {
  const QMargins m = contentsMargins();
  return std::max(menuBar()->sizeHint().width(), toolBar_->sizeHint().width()) + m.left() +
         m.right();
}

// subject_ is set before the stage acts, because a failure during the call is reported with it.
void MainWindow::Show(const QString& pathOrAddress) {
  subject_ = pathOrAddress;
  stage_->Show(pathOrAddress);
  UpdateTitle();
}

void MainWindow::Transform(const QString& how) {
  const std::string name = how.toStdString();
  // Any other name mirrors, as rotate does; the status bar says it was none of the five.
  if (stage_->Transform(how).ok() && !hosts::IsTransformName(name))
    statusBar()->showMessage(QString::fromStdString(hosts::UnknownTransformNote(name)));
}

void MainWindow::FitWindowTo(QSize area) {
  if (isFullScreen() || isMaximized()) {
    // The window keeps its size: the turned picture fills it anew.
    stage_->FollowNow();
    return;
  }
  // With a window of 800x660 around a stage of 800x600, chrome is 0x60. An area of 600x800 wants
  // 600x860; a minimum width of 640 makes that 640x860, and the stage settles at 640x800.
  const QSize chrome = this->size() - stage_->size();
  QSize want = area + chrome;
  want.setWidth(std::max(want.width(), minimumWidth()));
  resize(want);
  // Whether the stage's resize event has already come or is still to come, this keeps it from
  // replaying the picture for the new size.
  stage_->Settle(want - chrome);
}

void MainWindow::ToggleFullScreen() {
  if (isFullScreen())
    showNormal();
  else
    showFullScreen();
}

void MainWindow::UpdateTitle() {
  QString name;
  if (!subject_.isEmpty()) name = IsAddress(subject_) ? subject_ : QFileInfo(subject_).fileName();
  const QString file = view()->CurrentPath();
  QSize own;
  if (!file.isEmpty() && !IsAddress(file)) {
    // The size the picture is shown upright at: a photograph whose EXIF
    // orientation turns it a quarter is shown with its sides swapped.
    QImageReader reader(file);
    own = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) own.transpose();
  }
  QStringList parts;
  if (!name.isEmpty()) parts << name;
  if (own.isValid()) parts << QStringLiteral("%1\u00D7%2").arg(own.width()).arg(own.height());
  parts << QStringLiteral("Lienzo");
  setWindowTitle(parts.join(QStringLiteral(" \u2014 ")));
}

void MainWindow::Fail(int number, const QString& text, const QString& subject) {
  // The text is filled in last, so a %1 inside it is not taken for a placeholder.
  QString message = tr("Error %1: %2").arg(number).arg(text);
  // Failures that come from a notification name their own subject as a rule;
  // the status bar names it whenever the text does not.
  if (!subject.isEmpty() && !text.contains(subject))
    message += QStringLiteral(" (%1)").arg(subject);
  // No timeout, unlike the success messages: an error stays until another message replaces it.
  statusBar()->showMessage(message);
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
  const QString url = QInputDialog::getText(this, tr("Open address"), tr("http(s) address:"),
                                            QLineEdit::Normal, QStringLiteral("http://"), &ok);
  if (ok && !url.isEmpty()) Show(url);
}

void MainWindow::Upload() {
  const QString path = view()->CurrentPath();
  statusBar()->showMessage(tr("Uploading %1...").arg(path));
  const int failures = failures_;
  // A reply that could not be shown was reported during the call, saying
  // that the upload went through: that message stays.
  if (view()->Call(QStringLiteral("upload")).ok() && failures_ == failures)
    statusBar()->showMessage(tr("Uploaded %1").arg(path), 4000);
}

// Only the name is passed on, so its extension decides the format, not the filter picked in the
// dialog.
void MainWindow::SaveAs() {
  const QString path = QFileDialog::getSaveFileName(
      this, tr("Save what is shown"), QString(),
      tr("PNG (*.png);;JPEG (*.jpg *.jpeg);;BMP (*.bmp);;WebP (*.webp)"));
  if (!path.isEmpty()) SaveShown(path);
}

bool MainWindow::SaveShown(const QString& path) {
  const std::string name = path.toStdString();
  const std::optional<hosts::SnapshotFormat> format = hosts::SnapshotFormatFor(name);
  // A lone dash is refused whatever format the helper finds for it.
  if (!format || path == QStringLiteral("-")) {
    Fail(5, tr("cannot save %1: name it .png, .jpg, .jpeg, .bmp or .webp").arg(path), path);
    return false;
  }
  try {
    hosts::SaveSnapshot(name, view()->control().Render(), *format);
  } catch (const rt::Error& e) {
    Fail(e.number(), QString::fromStdString(e.description()), path);
    return false;
  }
  statusBar()->showMessage(tr("Saved %1").arg(path), 4000);
  return true;
}

// The picture turned and mirrored as the window shows it, at full size.
void MainWindow::UploadAsShown() {
  const QString path = view()->CurrentPath();
  statusBar()->showMessage(tr("Uploading %1 as shown...").arg(path));
  const int failures = failures_;
  if (view()->Call(QStringLiteral("uploadAsShown")).ok() && failures_ == failures)
    statusBar()->showMessage(tr("Uploaded %1 as shown").arg(path), 4000);
}

void MainWindow::CopyPath() {
  QApplication::clipboard()->setText(view()->CurrentPath());
  statusBar()->showMessage(tr("Copied: %1").arg(view()->CurrentPath()), 4000);
}

// Returns the first thing Show can open, or an empty string. Local files become paths, web
// addresses stay whole, other URLs are passed over, and plain text is tried last.
QString MainWindow::Dropped(const QMimeData* data) {
  if (!data) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
    if (IsAddress(url.toString())) return url.toString();
  }
  const QString text = data->text().trimmed();
  // Trimming has removed newlines at the ends, so one found here means several lines.
  if (IsAddress(text) && !text.contains(QLatin1Char('\n'))) return text;
  return {};
}

// Qt delivers a drop only after the drag was accepted, so unusable data is turned away here.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!Dropped(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QString what = Dropped(event->mimeData());
  if (what.isEmpty()) return;
  event->acceptProposedAction();
  Show(what);
}

}  // namespace lienzo
