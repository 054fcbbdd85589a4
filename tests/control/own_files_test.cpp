// Files put in the control's way: a FIFO where the file to upload was, a
// symlink planted at the download file, and a download folder whose path
// holds the letters of the remote mark.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/inet/inet_testing.h"
#include "platform/runtime/picture/picture_file.h"
#include "tests/control/network_fixture.h"

namespace lienzo::testing {
namespace {

class OwnFilesTest : public NetworkTest {
 protected:
  rt::InvokeResult Upload() { return control().Call("upload"); }
};

TEST_F(OwnFilesTest, AFifoToUploadIsRefusedAtOnceNamingItsPath) {
  TestServer php = TestServer::PhpUpload();
  Deliver({{"uploadURL", php.Url("/upload.php")}});
  const std::string fifo = dir_.File("photo.jpg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  (void)control().Call("mostrarFoto", {rt::Variant(fifo)});
  site_.failures.clear();
  // Should the upload block in open() after all, a writer comes after ten
  // seconds and lets it go on, so the test ends either way.
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    ::sleep(10);
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) ::close(fd);
    ::_exit(0);
  }
  const auto start = std::chrono::steady_clock::now();
  const rt::InvokeResult r = Upload();
  const auto took = std::chrono::steady_clock::now() - start;
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);

  EXPECT_EQ(r.number, 75) << r.description;
  EXPECT_NE(r.description.find(fifo), std::string::npos) << r.description;
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_FALSE(vv().uploading());
  EXPECT_FALSE(vv().inetCtrl().StillExecuting());
}

TEST_F(OwnFilesTest, ASymlinkPlantedAtTheDownloadFileIsNotFollowed) {
  TestServer files = TestServer::StaticFiles(web_.path());
  TestServer php = TestServer::PhpUpload();
  const std::string picture = ServePicture("pic.bmp", 6, 4);
  Deliver({{"path", files.Url("/pic.bmp")}, {"uploadURL", php.Url("/upload.php")}});
  ASSERT_TRUE(PumpUntilIdle());
  ASSERT_EQ(control().Call("getFile").value, rt::Variant(DownloadFile()));
  ASSERT_EQ(ReadFileBytes(DownloadFile()), picture);

  // Another user's file in place of the download: the upload refuses it.
  const std::string secret = dir_.File("secret.txt");
  WriteFileBytes(secret, "not for the server");
  ASSERT_EQ(::unlink(DownloadFile().c_str()), 0);
  ASSERT_EQ(::symlink(secret.c_str(), DownloadFile().c_str()), 0);
  const rt::InvokeResult refused = Upload();
  EXPECT_EQ(refused.number, 75) << refused.description;
  EXPECT_NE(refused.description.find(DownloadFile()), std::string::npos) << refused.description;
  EXPECT_FALSE(vv().inetCtrl().StillExecuting());

  // A symlink the container names itself is followed, as users expect.
  const std::string link = dir_.File("link.bmp");
  WriteFileBytes(dir_.File("real.bmp"), picture);
  ASSERT_EQ(::symlink(dir_.File("real.bmp").c_str(), link.c_str()), 0);
  ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(link)}).ok());
  const rt::InvokeResult sent = Upload();
  EXPECT_TRUE(sent.ok()) << sent.number << " " << sent.description;
  EXPECT_NE(ReadFileBytes(DownloadFile()).find("size: " + std::to_string(picture.size())),
            std::string::npos);
}

TEST_F(OwnFilesTest, TheDownloadShowsFromAFolderWhosePathHoldsTheRemoteMark) {
  TestServer files = TestServer::StaticFiles(web_.path());
  ServePicture("pic.bmp", 6, 4);
  const std::string folder = dir_.File("srv/http/cache");
  std::filesystem::create_directories(folder);
  vv().SetFolder(folder);
  EnableTrace();
  ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(files.Url("/pic.bmp"))}).ok());
  ASSERT_TRUE(PumpUntilIdle());
  const std::string stored = folder + "/temporal.jpg";
  EXPECT_TRUE(site_.failures.empty())
      << site_.failures[0].number << " " << site_.failures[0].description;
  // Shown, with mostrarFoto's trace, and `file` names the stored file.
  EXPECT_EQ(control().Call("getFile").value, rt::Variant(stored));
  EXPECT_NE(Picture1Pixel(0, 0), Picture1Pixel(320, 100));
  ASSERT_FALSE(site_.boxes.empty());
  EXPECT_EQ(site_.boxes.back().text, "Se muestra el archivo " + stored);
}

TEST_F(OwnFilesTest, ABodyPastTheLoadersBoundFailsAtOnceAndKeepsTheDownloadFile) {
  // The transfer component refuses what the loader would never read.
  std::vector<rt::Variant> none;
  EXPECT_EQ(vv().inetCtrl().Invoke(inet::dispid::kMaxBodySize, rt::InvokeKind::PropertyGet, none),
            rt::Variant(static_cast<int32_t>(rt::picture::kMaxPictureFileBytes)));
  TestServer fault = TestServer::Fault();
  WriteFileBytes(DownloadFile(), "the good download");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(
      control().Call("mostrarFoto", {rt::Variant(fault.Url("/bytes?size=2147483648"))}).ok());
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(vv().inetCtrl().ResponseCode(), 63);
  EXPECT_EQ(ReadFileBytes(DownloadFile()), "the good download");
  EXPECT_EQ(std::filesystem::directory_iterator(dir_.path())->path().filename(), "temporal.jpg");
}

TEST_F(OwnFilesTest, ALargeBodyIsRenamedIntoPlaceNotCopied) {
  TestServer fault = TestServer::Fault();
  inet::testing::SetMemoryLimit(vv().inetCtrl(), 64 << 10);
  site_.pumps = 0;
  ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(fault.Url("/bytes?size=1048576"))}).ok());
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(ReadFileBytes(DownloadFile()), PatternBody(1048576));
  // No chunk was read: a thousand of them would have yielded a thousand times.
  EXPECT_LT(site_.pumps, 100);
  EXPECT_EQ(control().Call("getFile").value, rt::Variant(DownloadFile()));
}

TEST_F(OwnFilesTest, AMissingTemporaryFolderDoesNotFailALargeDownload) {
  // Large bodies are kept in the control's folder, not in $TMPDIR.
  TestServer fault = TestServer::Fault();
  inet::testing::SetMemoryLimit(vv().inetCtrl(), 64 << 10);
  const char* old = std::getenv("TMPDIR");
  const std::string kept = old ? old : "";
  ::setenv("TMPDIR", dir_.File("no/such/folder").c_str(), 1);
  const bool shown =
      control().Call("mostrarFoto", {rt::Variant(fault.Url("/bytes?size=1048576"))}).ok();
  const bool idle = PumpUntilIdle();
  if (old) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_TRUE(shown && idle);
  EXPECT_EQ(vv().inetCtrl().ResponseCode(), 200);
  EXPECT_EQ(ReadFileBytes(DownloadFile()), PatternBody(1048576));
}

}  // namespace
}  // namespace lienzo::testing
