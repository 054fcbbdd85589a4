// lienzo-view's status bar while transfers run (bytes, total, percentage and
// Cancel, both directions), and saving what is shown by the name's extension.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/desktop/main_window.h"
#include "tests/hosts/desktop/qt_test_support.h"
#include "tests/support/bmp_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace lienzo::testing {
namespace {

std::unique_ptr<MainWindow> Open(const TempDir& folder, QMap<QString, QString> properties = {}) {
  auto w = std::make_unique<MainWindow>(properties, QSize(160, 100), Q(folder.path()));
  w->show();
  QApplication::processEvents();
  return w;
}

QPushButton* CancelButton(MainWindow& w) {
  return w.progress()->findChild<QPushButton*>(QStringLiteral("cancelTransfer"));
}

// A transfer held half-way by the gated server until the test opens `gate_`.
class ViewerProgress : public ::testing::Test {
 protected:
  ViewerProgress() { KeepLoopbackOffProxies(); }
  // Serves `name`, a w x h picture in dir_.
  TestServer Serve(const std::string& name, int32_t w, int32_t h) {
    picture_ = dir_.File(name);
    WriteFileBytes(picture_, Bmp24(w, h, DistinctColour));
    return GatedServer(picture_, gate_);
  }

  TempDir dir_, folder_;
  const std::string gate_ = dir_.File("gate");
  std::string picture_;
};

TEST_F(ViewerProgress, ADownloadShowsBytesTotalAndPercentageAndCancelStopsIt) {
  TestServer server = Serve("pic.bmp", 200, 100);
  auto w = Open(folder_);
  const QString address = Q(server.Url("/pic.bmp"));
  w->Show(address);
  // The server sends half the body, then waits.
  ASSERT_TRUE(SpinUntil([&] {
    return w->progress()->isVisible() && w->progress()->percent() >= 45;
  })) << w->progress()->text().toStdString();
  EXPECT_EQ(w->progress()->percent(), 50);
  EXPECT_EQ(w->progress()->text(), QStringLiteral("29.3 KiB of 58.6 KiB"));
  ASSERT_NE(CancelButton(*w), nullptr);
  CancelButton(*w)->click();
  EXPECT_FALSE(w->progress()->isVisible());
  WriteFileBytes(gate_, "");
  // Nothing of the cancelled download is stored or shown.
  SpinUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(w->view()->CurrentPath(), address);
  EXPECT_FALSE(QFile::exists(Q(folder_.File("temporal.jpg"))));
}

TEST_F(ViewerProgress, AnUploadShowsItsProgressAndCancelEndsItWithItsFailure) {
  // Large enough that the socket buffers cannot take it all while the server
  // reads only its first MiB.
  TestServer server = Serve("big.bmp", 2048, 1536);
  auto w = Open(folder_, {{QStringLiteral("uploadURL"), Q(server.Url("/upload"))}});
  w->Show(Q(picture_));

  QString seen;
  int percent = -2;
  Watcher watch([&] {
    if (seen.isEmpty() && w->progress()->isVisible() && w->progress()->percent() > 0) {
      seen = w->progress()->text();
      percent = w->progress()->percent();
      CancelButton(*w)->click();
    }
  });
  QAction* upload = nullptr;
  for (QAction* a : w->actions())
    if (a->text() == QStringLiteral("Upload")) upload = a;
  ASSERT_NE(upload, nullptr);
  upload->trigger();  // returns once the upload is over
  WriteFileBytes(gate_, "");
  EXPECT_TRUE(seen.contains(QStringLiteral(" of 9.0 MiB"))) << seen.toStdString();
  EXPECT_GT(percent, 0);
  EXPECT_LT(percent, 100);
  EXPECT_FALSE(w->progress()->isVisible());
  EXPECT_TRUE(w->statusBar()->currentMessage().contains(QStringLiteral("Upload failed")))
      << w->statusBar()->currentMessage().toStdString();
}

// An upload whose reply is no picture went through: the status bar says so
// first, with the status and the bytes sent, then why the reply is not shown.
TEST(ViewerUpload, AReplyThatIsNoPictureSaysTheUploadWentThrough) {
  KeepLoopbackOffProxies();
  TempDir dir, folder;
  TestServer php = TestServer::PhpUpload();
  const std::string picture = dir.File("pic.bmp");
  const std::string bmp = Bmp24(8, 6, DistinctColour);
  WriteFileBytes(picture, bmp);
  auto w = Open(folder, {{QStringLiteral("uploadURL"), Q(php.Url("/upload.php"))}});
  w->Show(Q(picture));
  struct Case {
    const char* action;
  };
  for (const Case& c : {Case{"Upload"}, Case{"Upload as shown"}}) {
    SCOPED_TRACE(c.action);
    // What is sent: the shown file (the last reply, after the first case).
    const std::string sentFile = w->view()->CurrentPath().toStdString();
    const size_t body = 178 + sentFile.size() + ReadFileBytes(sentFile).size();
    QAction* action = nullptr;
    for (QAction* a : w->actions())
      if (a->text() == QString::fromLatin1(c.action)) action = a;
    ASSERT_NE(action, nullptr);
    action->trigger();  // returns once the upload is over
    const QString message = w->statusBar()->currentMessage();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Error 481: Upload to %1 went through (200 OK, "
                                                  "%2 bytes sent), but its reply could not be "
                                                  "shown: Invalid picture: %3")
                                       .arg(Q(php.Url("/upload.php")))
                                       .arg(body)
                                       .arg(Q(folder.File("temporal.jpg")))))
        << message.toStdString();
  }
}

struct SaveCase {
  const char* name;
  const char* file;
  bool exact;  // every pixel kept (all but JPEG)
};
void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

class ViewerSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(ViewerSave, WritesWhatIsShownInTheFormatOfTheExtension) {
  TempDir dir, folder;
  const std::string picture = dir.File("pic.bmp");
  WriteFileBytes(picture, Bmp24(48, 32, DistinctColour));
  auto w = Open(folder);
  w->Show(Q(picture));
  w->Transform(QStringLiteral("90"));
  const std::vector<uint32_t> shown = Painted(*w->view());
  const QString saved = Q(dir.File(GetParam().file));
  ASSERT_TRUE(w->SaveShown(saved)) << w->statusBar()->currentMessage().toStdString();

  // Read back through a control of the shown size, as any picture is shown.
  LienzoWidget reader(nullptr, Q(folder.path()));
  reader.resize(w->view()->size());
  reader.show();
  QApplication::processEvents();
  ASSERT_TRUE(reader.Call(QStringLiteral("mostrarFoto"), {saved}).ok());
  const std::vector<uint32_t> back = Painted(reader);
  ASSERT_EQ(back.size(), shown.size());
  if (GetParam().exact) {
    EXPECT_EQ(back, shown);
    return;
  }
  long total = 0;
  for (size_t i = 0; i < back.size(); ++i)
    for (int shift : {0, 8, 16})
      total += std::abs(static_cast<int>((back[i] >> shift) & 0xFF) -
                        static_cast<int>((shown[i] >> shift) & 0xFF));
  EXPECT_LT(total / static_cast<long>(back.size() * 3), 12) << "JPEG strays too far";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ViewerSave,
    ::testing::Values(SaveCase{"Png", "shown.png", true}, SaveCase{"Bmp", "shown.BMP", true},
                      SaveCase{"Webp", "shown.webp", true}, SaveCase{"Jpg", "shown.jpg", false},
                      SaveCase{"Jpeg", "shown.jpeg", false}),
    [](const ::testing::TestParamInfo<SaveCase>& p) { return std::string(p.param.name); });

TEST(ViewerSaveRefused, AnotherExtensionWritesNothingAndSaysWhy) {
  TempDir dir, folder;
  const std::string picture = dir.File("pic.bmp");
  WriteFileBytes(picture, Bmp24(8, 8, DistinctColour));
  auto w = Open(folder);
  w->Show(Q(picture));
  const QString saved = Q(dir.File("shown.gif"));
  EXPECT_FALSE(w->SaveShown(saved));
  EXPECT_FALSE(QFile::exists(saved));
  EXPECT_TRUE(w->statusBar()->currentMessage().contains(saved));
}

}  // namespace
}  // namespace lienzo::testing
