#pragma once
// The picture area of lienzo-view: a LienzoWidget centred on the window's
// background, following the window's size.
//
// The control stretches a picture to its size only when the picture is shown,
// and a quarter turn gives it the turned size; neither follows a window. So
// when the area has been resized (and has rested for a moment), the stage
// sizes the control to it and shows the current file again, then turns it
// as the control says it was turned since that file was shown (at most two
// of its five transforms make any of the eight). The control ends at the
// area's size with the user's turns kept, and shows exactly what a fresh
// control of that size would after the same steps. A quarter turn asks the
// window for the turned size (`extentWanted`); what the window cannot give is
// left as background around the centred picture.
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "hosts/desktop/lienzo_widget.h"

namespace lienzo {

class ViewStage : public QWidget {
  Q_OBJECT

 public:
  // How long a size must rest before the picture follows it.
  static constexpr int kRestMs = 120;

  ViewStage(QWidget* parent, const QString& folder);
  LienzoWidget* view() const { return view_; }

  // A file or an address shown by the user: the transforms start anew.
  rt::InvokeResult Show(const QString& pathOrAddress);
  // One of the five transforms ("90", "180", "270", "horizontal", "vertical").
  rt::InvokeResult Transform(const QString& how);
  // What the transforms since the current file was shown amount to (the
  // control's own account of it).
  Orientation shownTurn() const { return view_->control().ShownTurn(); }

  // The window gave the stage this size for the control's own extent: no
  // re-show is due for it.
  void Settle(QSize area);
  // Follows the current size now instead of after the rest.
  void FollowNow();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {1, 1}; }

 signals:
  // The control took a size of its own (a quarter turn); the stage would like it.
  void extentWanted(QSize size);
  // What is shown changed: a file shown, a download shown, a transform.
  void shownChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Identity {
    QString path;
    quint64 device = 0, inode = 0;
    qint64 modified = 0;
    bool operator==(const Identity&) const = default;
  };
  static Identity IdentityOf(const QString& path);
  void Centre();
  void Follow();
  void CheckShown();

  LienzoWidget* view_;
  QTimer rest_;
  QSize settled_;
  Identity shown_;
  bool replaying_ = false;
};

}  // namespace lienzo
