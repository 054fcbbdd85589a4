// lienzo-view's window as a person uses it: resizing follows the window with
// the turns kept, quarter turns keep the window usable, the title and the
// status bar tell what is going on, drops and shortcuts show and turn.
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/desktop/main_window.h"
#include "tests/hosts/desktop/qt_test_support.h"
#include "tests/support/bmp_file.h"
#include "tests/support/picture_codecs.h"
#include "tests/support/picture_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace lienzo::testing {
namespace {

// Fixture for the window tests. Its picture is 48 by 32 with unequal sides, so a quarter turn
// changes its shape, and with differing neighbours, so a wrong pixel shows. Expected pictures come
// from a second control run through the same steps (Fresh), not from stored images.
class ViewerTest : public PictureFolderTest {
 protected:
  ViewerTest() : PictureFolderTest(Bmp24(48, 32, DistinctColour)) {}
  // The window is shown and its pending events are handled before the picture is loaded, so the
  // picture arrives in a window that has already been laid out.
  std::unique_ptr<MainWindow> Open(QSize size = QSize(900, 500)) {
    auto window = std::make_unique<MainWindow>(QMap<QString, QString>{}, size,
                                               QString::fromStdString(folder_.path()));
    window->show();
    QApplication::processEvents();
    window->Show(Q(picture_));
    return window;
  }
  // Resizes the window so that the picture area gets `area`, and waits for
  // the picture to follow.
  static void ResizeArea(MainWindow& w, QSize area) {
    // Window size minus stage size is what the bars take, and adding `area` gives the window size
    // to ask for. With a 900x500 window and a 900x440 stage the bars take 0x60, so an area of
    // 700x560 needs a window of 700x620.
    w.resize(w.size() - w.stage()->size() + area);
    // A failed ASSERT returns from this function only; the calling test carries on and its later
    // comparisons still run.
    ASSERT_TRUE(SpinUntil([&] { return w.stage()->size() == area; }, std::chrono::seconds(5)))
        << "the window did not take the size";
    // Makes the picture follow at once instead of waiting for the resize to rest.
    // AResizeIsFollowedOnItsOwnOnceItRests covers the waiting path.
    w.stage()->FollowNow();
  }
  // What a fresh control shows after the same steps: sized `start`, the file
  // shown, then the transforms.
  std::vector<uint32_t> Fresh(QSize start, const QStringList& transforms) {
    // The steps run in a fixed order: size, picture, transforms. The control has no parent, so no
    // window layout changes its size.
    LienzoWidget fresh(nullptr, QString::fromStdString(folder_.path()));
    fresh.resize(start);
    fresh.show();
    QApplication::processEvents();
    EXPECT_TRUE(fresh.Call(QStringLiteral("mostrarFoto"), {Q(picture_)}).ok());
    for (const QString& how : transforms)
      EXPECT_TRUE(fresh.Call(QStringLiteral("rotate"), {how}).ok());
    // The size is read after the transforms, because a quarter turn swaps the control's sides.
    return Painted(fresh, QRect(QPoint(0, 0), fresh.size()));
  }

  // Working folder of both the windows and the fresh controls; a picture dropped as an address is
  // stored here. As a fixture member it outlives the windows that the test bodies own.
  TempDir folder_;
};

// One run of the resize test. The width is relative because the width the bars need is only known
// at run time, from NeededWidth.
struct ResizeCase {
  const char* name;
  std::vector<const char*> before;  // transforms before the resize
  std::vector<const char*> after;   // and after it
  // The picture area after the resize: this much wider than the window's
  // narrowest (what its bars need), and this high.
  int widerThanBars;
  int height;
};
// GoogleTest finds this overload by argument type and prints the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const ResizeCase& c, std::ostream* os) {
  *os << c.name;
}

class ViewerResize : public ViewerTest, public ::testing::WithParamInterface<ResizeCase> {};

// Takes one window through transforms, a resize and more transforms, then compares it with a
// control that had the matching size from the beginning. Any scaling left over from the size
// before the resize would make the pixels differ.
TEST_P(ViewerResize, PaintsWhatAFreshRunOfTheSameStepsPaints) {
  const ResizeCase& c = GetParam();
  auto w = Open();
  const QSize area(w->NeededWidth() + c.widerThanBars, c.height);
  QStringList steps;
  for (const char* how : c.before) {
    w->Transform(QString::fromLatin1(how));
    steps << QString::fromLatin1(how);
  }
  ResizeArea(*w, area);
  for (const char* how : c.after) {
    w->Transform(QString::fromLatin1(how));
    steps << QString::fromLatin1(how);
  }
  // Only turns made before the resize count, since `area` is the size reached after them. Turns in
  // `after` would be replayed by both sides from that same state.
  int quarterTurns = 0;
  for (const char* how : c.before)
    quarterTurns += std::string(how) == "90" || std::string(how) == "270";
  // The picture fills the area the resize gave (a quarter turn afterwards
  // turns the picture, and the window follows as far as it may).
  if (c.after.empty()) {
    EXPECT_EQ(w->view()->size(), area);
  }
  // Undoes the side swap of an odd number of quarter turns. TurnedThenGrown has one, so for an
  // area of W x 600 the fresh control starts at 600 x W and its own turn brings it to W x 600.
  // TurnedTwiceThenGrown has two (90 and 270), so it starts at `area` itself.
  const QSize start = quarterTurns % 2 ? area.transposed() : area;
  EXPECT_EQ(Painted(*w->view(), QRect(QPoint(0, 0), w->view()->size())), Fresh(start, steps));
}

// The lambda puts the case name at the end of the test name, as in
// Steps/ViewerResize.PaintsWhatAFreshRunOfTheSameStepsPaints/Grown. Names must therefore be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Steps, ViewerResize,
    ::testing::Values(ResizeCase{"Grown", {}, {}, 300, 560}, ResizeCase{"Shrunk", {}, {}, 10, 150},
                      ResizeCase{"TurnedThenGrown", {"90"}, {}, 200, 600},
                      ResizeCase{"TurnedTwiceThenGrown", {"90", "vertical", "270"}, {}, 40, 900},
                      ResizeCase{"FlippedAfterGrowing", {}, {"horizontal"}, 300, 560},
                      ResizeCase{"TurnedGrownThenFlipped", {"270"}, {"vertical"}, 100, 500}),
    [](const ::testing::TestParamInfo<ResizeCase>& p) { return std::string(p.param.name); });

// Unlike ResizeArea, this does not call FollowNow and waits for the view, not the stage, to reach
// the size. It passes only if the picture follows by itself, with the earlier mirroring kept.
TEST_F(ViewerTest, AResizeIsFollowedOnItsOwnOnceItRests) {
  auto w = Open();
  w->Transform(QStringLiteral("horizontal"));
  const QSize area(w->NeededWidth() + 50, 330);
  w->resize(w->size() - w->stage()->size() + area);
  ASSERT_TRUE(SpinUntil([&] { return w->view()->size() == area; }, std::chrono::seconds(5)));
  EXPECT_EQ(Painted(*w->view(), QRect(QPoint(0, 0), area)),
            Fresh(area, {QStringLiteral("horizontal")}));
}

TEST_F(ViewerTest, AQuarterTurnNeverMakesTheWindowNarrowerThanItsBars) {
  // Asks for a very small window, so that the picture's height, which becomes its width after the
  // turn, is below the width the bars need.
  auto w = Open(QSize(120, 40));
  const int needed = w->NeededWidth();
  const QSize shown = w->view()->size();
  ASSERT_GT(needed, shown.height()) << "the case needs a turned picture narrower than the bars";
  w->Transform(QStringLiteral("90"));
  QApplication::processEvents();
  EXPECT_GE(w->width(), needed);
  EXPECT_GE(w->menuBar()->width(), w->menuBar()->sizeHint().width());
  // The picture keeps its exact size with the sides swapped; the extra width of the window is not
  // used to stretch it.
  EXPECT_EQ(w->view()->size(), shown.transposed());
  // Centred on the window's background, which shows on both sides.
  const QRect at = w->view()->geometry();
  // QRect::right() is left + width - 1, hence the extra 1 in the right-hand gap. A 101 wide
  // picture at left 99 on a 300 wide stage has right 199 and a gap of 300 - 199 - 1 = 100. The
  // gaps of 99 and 100 differ by 1, which is allowed because an odd remainder cannot be split
  // evenly.
  EXPECT_LE(std::abs(at.left() - (w->stage()->width() - at.right() - 1)), 1);
  const QImage stage = w->stage()->grab().toImage();
  const QRgb background = w->stage()->palette().window().color().rgb();
  EXPECT_EQ(stage.pixel(0, stage.height() / 2), background);
  EXPECT_EQ(stage.pixel(stage.width() - 1, stage.height() / 2), background);
  EXPECT_EQ(Painted(*w->view()), Fresh(shown, {"90"}));
}

// A name rotate does not know mirrors left to right, as it should; the
// status bar says that the name was none of the five.
TEST_F(ViewerTest, AnUnknownTransformMirrorsWithANote) {
  struct Case {
    const char* how;
    bool noted;
  };
  // "Vertical" with a capital counts as unknown, so names are matched by case, and an empty name
  // is unknown too. The known name must leave the status bar empty, while the picture ends up
  // mirrored in each case.
  const Case kCases[] = {{"horizontal", false}, {"45", true}, {"Vertical", true}, {"", true}};
  for (const Case& c : kCases) {
    auto w = Open();
    const QSize shown = w->view()->size();
    // Clears whatever opening the window left in the status bar, so the text read below can only
    // come from the transform.
    w->statusBar()->clearMessage();
    w->Transform(QString::fromLatin1(c.how));
    const QString want = c.noted
                             ? QStringLiteral(
                                   "\"%1\" is not one of the transforms 90, 180, 270, horizontal, "
                                   "vertical: mirrored left to right, as for horizontal")
                                   .arg(QString::fromLatin1(c.how))
                             : QString();
    EXPECT_EQ(w->statusBar()->currentMessage(), want) << c.how;
    EXPECT_EQ(Painted(*w->view()), Fresh(shown, {QStringLiteral("horizontal")})) << c.how;
  }
}

TEST_F(ViewerTest, TitleNamesTheFileItsOwnSizeAndLienzo) {
  auto w = Open();
  // The size is that of the file, 48 by 32, not the size at which the window shows it.
  EXPECT_EQ(w->windowTitle(), QStringLiteral("pic.bmp \u2014 48\u00D732 \u2014 Lienzo"));
}

// The title gives the size the picture is upright at: EXIF orientations 5
// to 8 turn a quarter, so their stored sides are swapped.
TEST_F(ViewerTest, TitleGivesTheUprightSizeOfATurnedPhotograph) {
  struct Case {
    int orientation;
    const char* title;
  };
  // Orientation 3 is a half turn and keeps 30 by 40; 6 and 8 are quarter turns and give 40 by 30.
  // The stored sides are unequal so that a missing swap is visible.
  const Case kCases[] = {
      {1, "photo.jpg \u2014 30\u00D740 \u2014 Lienzo"},
      {3, "photo.jpg \u2014 30\u00D740 \u2014 Lienzo"},
      {6, "photo.jpg \u2014 40\u00D730 \u2014 Lienzo"},
      {8, "photo.jpg \u2014 40\u00D730 \u2014 Lienzo"},
  };
  for (const Case& c : kCases) {
    JpegSpec spec;
    spec.width = 30;
    spec.height = 40;
    spec.segments = {ExifSegment(c.orientation, "Lienzo")};
    // Each case overwrites the same file and opens a new window, so the expected titles differ
    // only in the size.
    const std::string photo = dir_.File("photo.jpg");
    WriteFileBytes(photo, MakeJpeg(spec, DistinctColour));
    auto w = Open();
    w->Show(Q(photo));
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.title)) << "orientation " << c.orientation;
  }
}

TEST_F(ViewerTest, AFailureInTheStatusBarNamesItsSubject) {
  auto w = Open();
  const QString missing = Q(dir_.File("missing.jpg"));
  w->Show(missing);
  EXPECT_TRUE(w->statusBar()->currentMessage().startsWith(QStringLiteral("Error 53")))
      << w->statusBar()->currentMessage().toStdString();
  // Only the beginning of the message and the path are checked, which leaves the wording between
  // them free to change.
  EXPECT_TRUE(w->statusBar()->currentMessage().contains(missing));
}

// `address` and `asUrl` together choose the dropped data. With both false the data is plain text
// that is no address, the one kind that must be refused.
struct DropCase {
  const char* name;
  bool address;  // an http address of the picture, else its file
  bool asUrl;    // as a URL list, else as plain text
  bool accepted;
};
void PrintTo(const DropCase& c, std::ostream* os) {
  *os << c.name;
}

class ViewerDrop : public ViewerTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(ViewerDrop, ShowsWhatIsDropped) {
  const DropCase& c = GetParam();
  KeepLoopbackOffProxies();
  TestServer server = GatedServer(picture_, "-");
  auto w = Open();
  // Turns the first picture so that the drop has something to reset: an accepted drop must show
  // the new picture unturned, and a refused one must leave this turned picture as it was.
  w->Transform(QStringLiteral("vertical"));
  const std::vector<uint32_t> before = Painted(*w->view());

  const QString what = c.address ? Q(server.Url("/pic.bmp")) : Q(picture_);
  QMimeData data;
  if (c.asUrl)
    data.setUrls({c.address ? QUrl(what) : QUrl::fromLocalFile(what)});
  else
    data.setText(c.address ? what : QStringLiteral("not an address"));
  const QPoint at = w->stage()->geometry().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // The events go straight to the window, so no real drag is needed, and sendEvent returns once
  // they are handled.
  QApplication::sendEvent(w.get(), &enter);
  EXPECT_EQ(enter.isAccepted(), c.accepted);
  // Sent even when the enter event was refused, so the refused case also shows that the drop
  // itself changes nothing.
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.get(), &drop);

  if (!c.accepted) {
    EXPECT_EQ(Painted(*w->view()), before);
    return;
  }
  // A picture from an address is stored under this fixed name and shown once it has arrived, so
  // that case waits for the path to change. A local file is shown from its own path before the
  // drop event returns.
  const QString stored = Q(folder_.File("temporal.jpg"));
  if (c.address)
    ASSERT_TRUE(SpinUntil([&] { return w->view()->CurrentPath() == stored; }));
  else
    EXPECT_EQ(w->view()->CurrentPath(), what);
  EXPECT_TRUE(w->stage()->shownTurn().IsIdentity());
  EXPECT_EQ(Painted(*w->view()), Fresh(w->view()->size(), {}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ViewerDrop,
                         ::testing::Values(DropCase{"FileUrl", false, true, true},
                                           DropCase{"HttpUrl", true, true, true},
                                           DropCase{"HttpText", true, false, true},
                                           DropCase{"OtherText", false, false, false}),
                         [](const ::testing::TestParamInfo<DropCase>& p) {
                           return std::string(p.param.name);
                         });

// One key and what it must do. The check runs after the key was typed and any modal box closed, so
// it sees the window's final state.
struct ShortcutCase {
  const char* name;
  QKeyCombination key;
  // Checks the effect; `dialogs` lists the class names of the modal boxes
  // that opened (each was closed at once).
  std::function<void(MainWindow&, const QStringList& dialogs)> check;
};
void PrintTo(const ShortcutCase& c, std::ostream* os) {
  *os << c.name;
}

class ViewerShortcut : public ViewerTest, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(ViewerShortcut, Works) {
  auto w = Open();
  // Declared before the watcher, which holds a reference to it; locals are destroyed in reverse
  // order, so the watcher stops first.
  QStringList dialogs;
  // Must exist before the key is typed. A modal box with a nested loop does not hand control back
  // until it is closed, and the watcher's timer still fires inside that loop, so it can note the
  // box and close it.
  Watcher watch([&dialogs] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      dialogs << QString::fromLatin1(box->metaObject()->className());
      box->close();
    }
  });
  TypeKey(*w, GetParam().key);
  GetParam().check(*w, dialogs);
}

// Looks the expected turn up by name in the control's own table, so the shortcut cases need only
// the transform's name.
void Turned(MainWindow& w, const char* how) {
  const TransformEntry* entry = nullptr;
  for (const TransformEntry& e : Control::Transforms())
    if (std::string_view(e.name) == how) entry = &e;
  // Stops here for a name that is not in the table, before the null entry would be dereferenced.
  ASSERT_NE(entry, nullptr) << how;
  EXPECT_TRUE(w.stage()->shownTurn() == entry->turn) << how;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ViewerShortcut,
    ::testing::Values(
        ShortcutCase{"CtrlO", Qt::CTRL | Qt::Key_O,
                     [](MainWindow&, const QStringList& d) {
                       // Comparing with a one-entry list also demands that exactly one box opened,
                       // not just that one of this class was among them.
                       EXPECT_EQ(d, QStringList{QStringLiteral("QFileDialog")});
                     }},
        ShortcutCase{"CtrlL", Qt::CTRL | Qt::Key_L,
                     [](MainWindow&, const QStringList& d) {
                       EXPECT_EQ(d, QStringList{QStringLiteral("QInputDialog")});
                     }},
        ShortcutCase{"CtrlS", Qt::CTRL | Qt::Key_S,
                     [](MainWindow&, const QStringList& d) {
                       EXPECT_EQ(d, QStringList{QStringLiteral("QFileDialog")});
                     }},
        ShortcutCase{
            "CtrlU", Qt::CTRL | Qt::Key_U,
            [](MainWindow& w, const QStringList&) {
              // No uploadURL: the control refuses, and the status bar says so.
              EXPECT_TRUE(w.statusBar()->currentMessage().contains(QStringLiteral("uploadURL")))
                  << w.statusBar()->currentMessage().toStdString();
            }},
        ShortcutCase{
            "CtrlShiftU", Qt::CTRL | Qt::SHIFT | Qt::Key_U,
            [](MainWindow& w, const QStringList&) {
              // Upload as shown, refused the same way.
              EXPECT_TRUE(w.statusBar()->currentMessage().contains(QStringLiteral("uploadURL")))
                  << w.statusBar()->currentMessage().toStdString();
            }},
        ShortcutCase{"CtrlC", Qt::CTRL | Qt::Key_C,
                     [](MainWindow& w, const QStringList&) {
                       // The clipboard's text is the path of the shown picture, not its pixels.
                       EXPECT_EQ(QApplication::clipboard()->text(), w.view()->CurrentPath());
                     }},
        ShortcutCase{"F11", QKeyCombination(Qt::Key_F11),
                     [](MainWindow& w, const QStringList&) { EXPECT_TRUE(w.isFullScreen()); }},
        ShortcutCase{"CtrlQ", Qt::CTRL | Qt::Key_Q,
                     [](MainWindow& w, const QStringList&) { EXPECT_FALSE(w.isVisible()); }},
        ShortcutCase{"CtrlR", Qt::CTRL | Qt::Key_R,
                     [](MainWindow& w, const QStringList&) { Turned(w, "90"); }},
        ShortcutCase{"Ctrl2", Qt::CTRL | Qt::Key_2,
                     [](MainWindow& w, const QStringList&) { Turned(w, "180"); }},
        ShortcutCase{"CtrlShiftR", Qt::CTRL | Qt::SHIFT | Qt::Key_R,
                     [](MainWindow& w, const QStringList&) { Turned(w, "270"); }},
        ShortcutCase{"CtrlH", Qt::CTRL | Qt::Key_H,
                     [](MainWindow& w, const QStringList&) { Turned(w, "horizontal"); }},
        ShortcutCase{"CtrlJ", Qt::CTRL | Qt::Key_J,
                     [](MainWindow& w, const QStringList&) { Turned(w, "vertical"); }}),
    [](const ::testing::TestParamInfo<ShortcutCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace lienzo::testing
