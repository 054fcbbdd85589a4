// Several widgets in one program share the run time's one message loop: a
// download in one keeps going whichever other widget goes away, and whenever.
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/desktop/lienzo_widget.h"
#include "tests/hosts/desktop/qt_test_support.h"
#include "tests/support/bmp_file.h"
#include "tests/support/picture_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace lienzo::testing {
namespace {

// Starts a download in one of three widgets, destroys another widget while the server holds back
// the second half of the body, then opens the gate and waits for the picture to be stored and
// painted. The order is what makes the test mean something: the gate file is written only after
// the destruction, so the rest of the body has to arrive with that widget already gone. A second
// test destroys the sole widget first and downloads in one made afterwards. Completion is read
// from the path the downloading widget reports, which becomes temporal.jpg in its own folder.
struct Order {
  const char* name;
  int destroyed;  // which of three widgets goes while the third downloads
};
void PrintTo(const Order& order, std::ostream* os) {
  *os << order.name;
}

class WidgetsShareTheLoop : public ::testing::TestWithParam<Order> {};

// The parameter is 0 or 1, since index 2 is the downloader itself and must outlive the transfer.
TEST_P(WidgetsShareTheLoop, ADownloadFinishesAfterAnotherWidgetIsDestroyedMidway) {
  KeepLoopbackOffProxies();
  TempDir dir;
  const std::string picture = dir.File("pic.bmp");
  WriteFileBytes(picture, Bmp24(4, 2, kFourByTwo));
  const std::string gate = dir.File("gate");
  TestServer server = GatedServer(picture, gate);

  // Declared before the widgets, so the folders are destroyed after the widgets that were given
  // their paths.
  std::vector<std::unique_ptr<TempDir>> folders;
  std::vector<std::unique_ptr<LienzoWidget>> widgets;
  for (int i = 0; i < 3; ++i) {
    folders.push_back(std::make_unique<TempDir>());
    widgets.push_back(
        std::make_unique<LienzoWidget>(nullptr, QString::fromStdString(folders.back()->path())));
    widgets.back()->resize(4, 2);
    widgets.back()->show();
  }
  LienzoWidget& downloader = *widgets[2];
  std::vector<QString> failures;
  QObject::connect(&downloader, &LienzoWidget::failed,
                   [&failures](int, const QString& text) { failures.push_back(text); });

  int64_t arrived = 0;
  QObject::connect(&downloader, &LienzoWidget::progressed,
                   [&arrived](const rt::TransferProgress& p) { arrived = p.bytes; });
  // An ok here means the download began, not that it ended: the gate is still closed, so the call
  // has to return with the body incomplete.
  ASSERT_TRUE(
      downloader
          .Call(QStringLiteral("mostrarFoto"), {QString::fromStdString(server.Url("/pic.bmp"))})
          .ok());
  // Half the body has arrived: the transfer is surely under way.
  ASSERT_TRUE(SpinUntil([&] { return arrived > 0; }));
  widgets[static_cast<size_t>(GetParam().destroyed)].reset();
  WriteFileBytes(gate, "");

  // Each widget has its own folder, so this path can only come from the downloader's transfer.
  const QString stored = QString::fromStdString(folders[2]->File("temporal.jpg"));
  ASSERT_TRUE(SpinUntil([&] { return downloader.CurrentPath() == stored; }))
      << "the download stalled once a widget was destroyed";
  // The message is built only when the expectation fails, so front() is not reached on an empty
  // vector.
  EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
  EXPECT_EQ(Painted(downloader, QRect(0, 0, 4, 2)), kFourByTwo);
}

INSTANTIATE_TEST_SUITE_P(Destroyed, WidgetsShareTheLoop,
                         ::testing::Values(Order{"TheFirst", 0}, Order{"TheSecond", 1}),
                         [](const ::testing::TestParamInfo<Order>& p) {
                           return std::string(p.param.name);
                         });

TEST(WidgetsShareTheLoopToo, AWidgetMadeAfterAllOthersWentStillDownloads) {
  KeepLoopbackOffProxies();
  TempDir dir;
  const std::string picture = dir.File("pic.bmp");
  WriteFileBytes(picture, Bmp24(4, 2, kFourByTwo));
  // No gate file is written in this test, yet the whole picture is expected to arrive.
  TestServer server = GatedServer(picture, "-");
  { LienzoWidget first(nullptr, QString::fromStdString(dir.path())); }
  TempDir folder;
  // The widget in the block above is already destroyed, so no other widget exists when this one is
  // made.
  LienzoWidget later(nullptr, QString::fromStdString(folder.path()));
  later.resize(4, 2);
  later.show();
  ASSERT_TRUE(
      later.Call(QStringLiteral("mostrarFoto"), {QString::fromStdString(server.Url("/pic.bmp"))})
          .ok());
  const QString stored = QString::fromStdString(folder.File("temporal.jpg"));
  ASSERT_TRUE(SpinUntil([&] { return later.CurrentPath() == stored; }));
  EXPECT_EQ(Painted(later, QRect(0, 0, 4, 2)), kFourByTwo);
}

}  // namespace
}  // namespace lienzo::testing
