// Remote display and download completion against real servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "lienzo/message_loop.h"
#include "tests/control/network_fixture.h"

namespace lienzo::testing {
namespace {

class DownloadTest : public NetworkTest {};

TEST_F(DownloadTest, RemotePathIsFetchedStoredAndShown) {
  const std::string picture = ServePicture("photo.bmp", 60, 40);
  TestServer server = TestServer::StaticFiles(web_.path());
  const std::string url = server.Url("/photo.bmp");
  // Half the served picture's 60 x 40, so the sizes checked later prove that the copy was scaled.
  control().Resize(30, 20);
  EnableTrace();
  Deliver({{"path", url}, {"debug", "True"}});
  // mostrarFoto returned at once: nothing shown yet, the address is current.
  EXPECT_FALSE(vv().picture1().Picture());
  EXPECT_EQ(control().Call("getFile").value, rt::Variant(url));
  EXPECT_EQ(vv().inetCtrl().URL(), url);
  EXPECT_EQ(vv().inetCtrl().GetAccessType(), inet::AccessType::Default);
  EXPECT_TRUE(vv().inetCtrl().StillExecuting());

  // Storing and showing happen while messages are pumped, which is why the picture was still empty
  // above.
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(ReadFileBytes(DownloadFile()), picture);
  // Once the body is stored, the current file is the local copy and no longer the address.
  EXPECT_EQ(control().Call("getFile").value, rt::Variant(DownloadFile()));
  ASSERT_TRUE(vv().picture1().Picture());
  EXPECT_EQ(vv().picture1().Picture()->WidthPx(), 30);
  // Opposite corners have different colours, so a picture turned upside down or drawn only in part
  // would fail.
  EXPECT_EQ(Picture1Pixel(0, 0), 0xFA0A0Au);
  EXPECT_EQ(Picture1Pixel(29, 19), 0x0A0AFAu);
  EXPECT_TRUE(site_.failures.empty());
  const std::vector<std::string> texts = site_.BoxTexts();
  // Stops the test before the index below could wrap. Only the last two boxes are compared; the
  // earlier ones are left open.
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[texts.size() - 2], "Se muestra el archivo " + url);
  EXPECT_EQ(texts.back(), "Se muestra el archivo " + DownloadFile());
}

// A path counts as remote when it contains the letters "ttp", wherever they stand. The folder
// "http" therefore makes a local path remote, while "ftp:" has a single t before the p and stays
// local.
TEST_F(DownloadTest, PathsWithTtpAnywhereAreRemote) {
  // Each of these names a picture that exists on disk.
  ServePicture("pic.bmp", 4, 4);
  const std::string httpFolder = dir_.File("http");
  ASSERT_EQ(mkdir(httpFolder.c_str(), 0755), 0);
  WriteFileBytes(httpFolder + "/pic.bmp", ReadFileBytes(web_.File("pic.bmp")));
  const std::string ftpFolder = dir_.File("ftp:");
  ASSERT_EQ(mkdir(ftpFolder.c_str(), 0755), 0);
  WriteFileBytes(ftpFolder + "/pic.bmp", ReadFileBytes(web_.File("pic.bmp")));
  const struct {
    std::string path;
    bool remote;
  } cases[] = {{httpFolder + "/pic.bmp", true}, {ftpFolder + "/pic.bmp", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Empties Picture1 so that a picture from an earlier case cannot pass for this one's result.
    vv().picture1().SetPicture({});
    const rt::InvokeResult r = control().Call("mostrarFoto", {rt::Variant(c.path)});
    EXPECT_EQ(control().Call("getFile").value, rt::Variant(c.path));
    if (c.remote) {
      // Handed to the transfer component, which takes only http and https.
      EXPECT_EQ(r.number, 5) << r.description;
      EXPECT_EQ(vv().inetCtrl().URL(), c.path);
      EXPECT_FALSE(vv().picture1().Picture());
    } else {
      EXPECT_TRUE(r.ok()) << r.description;
      EXPECT_TRUE(vv().picture1().Picture());
    }
  }
}

// The counts fit chunks of 1024 bytes: 2500 is read as 1024, 1024, 452 and an empty chunk, which
// makes 4 yields. A body of exactly 1024 still needs the empty chunk to show its end, so it takes
// 2, and an empty body takes 1.
TEST_F(DownloadTest, BodyIsStoredExactlyInChunksWithOneYieldEach) {
  TestServer server = TestServer::Fault();
  const struct {
    size_t size;
    int yields;  // one per GetChunk, the empty one included
  } cases[] = {{2500, 4}, {1024, 2}, {100, 2}, {0, 1}};
  // A longer earlier content must leave nothing behind.
  WriteFileBytes(DownloadFile(), std::string(6000, 'o'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // The site adds up across requests, so both records start afresh for each case.
    site_.pumps = 0;
    site_.failures.clear();
    ASSERT_TRUE(
        control()
            .Call("mostrarFoto", {rt::Variant(server.Url("/bytes?size=" + std::to_string(c.size)))})
            .ok());
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(ReadFileBytes(DownloadFile()), PatternBody(c.size));
    EXPECT_EQ(site_.pumps, c.yields);
    // The stored body is no picture: showing it fails, reported to the site.
    ASSERT_EQ(site_.failures.size(), 1u);
    EXPECT_EQ(site_.failures[0].number, 481);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(site_.failures[0].source.rfind("Lienzo.VivoraziziVudaza.InetCtrl_StateChanged", 0),
              0u);
    EXPECT_EQ(control().Call("getFile").value, rt::Variant(DownloadFile()));
  }
}

TEST_F(DownloadTest, ErrorPageIsAResponseLikeAnyOther) {
  TestServer server = TestServer::Fault();
  // An HTTP error status is no transfer failure: the call succeeds, the page is stored, and only
  // loading it as a picture fails, with 481.
  ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(server.Url("/status/404"))}).ok());
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_NE(ReadFileBytes(DownloadFile()).find("404"), std::string::npos);
  ASSERT_EQ(site_.failures.size(), 1u);
  EXPECT_EQ(site_.failures[0].number, 481);
  // The report says where the page came from and what the server answered.
  const std::string& description = site_.failures[0].description;
  EXPECT_NE(description.find("(" + server.Url("/status/404") + " answered 404 Not Found)"),
            std::string::npos)
      << description;
}

// Whatever stage a transfer breaks at, the stored file, the shown picture and the requested
// address must stay as they were, with one report to the site.
TEST_F(DownloadTest, FailedTransfersAreReportedAndLeaveTheFileAndThePictureAlone) {
  TestServer server = TestServer::Fault();
  TestServer gone = TestServer::Fault();
  // The address is taken while the server runs; stopping it then leaves a port that refuses
  // connections.
  const std::string refused = gone.Url("/bytes?size=10");
  gone.Stop();
  const std::string picture = ServePicture("old.bmp", 8, 8);
  // The download file starts as a valid picture that is also on show, so a partial write or a
  // reload would be noticed.
  WriteFileBytes(DownloadFile(), picture);
  control().Resize(8, 8);
  ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(DownloadFile())}).ok());
  // Kept only to compare identity: an equal picture loaded anew would have another address.
  const ole::IPicture* shown = vv().picture1().Picture().get();
  // Without a short limit the "/hang" case would hold the test up; its expected cause quotes this
  // same 1 s.
  vv().inetCtrl().SetProgressTimeout(std::chrono::seconds(1));

  struct Case {
    std::string url;
    const char* cause;  // the component's own words for it
  };
  const Case cases[] = {
      {refused, "Connection refused"},
      {server.Url("/reset?size=50000&after=3000"), "Connection reset by peer"},
      {server.Url("/short?size=5000&send=1000"), "Transferred a partial file"},
      {server.Url("/hang"), "nothing moved for 1 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    site_.failures.clear();
    ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(c.url)}).ok());
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(ReadFileBytes(DownloadFile()), picture) << "whole or untouched";
    EXPECT_EQ(vv().picture1().Picture().get(), shown);
    // The address set by the request stays current, since the switch to DownloadFile() comes only
    // after a body has been stored.
    EXPECT_EQ(control().Call("getFile").value, rt::Variant(c.url));
    ASSERT_EQ(site_.failures.size(), 1u) << "a failed transfer is reported, once";
    EXPECT_EQ(site_.failures[0].number, kErrTransferFailed);
    EXPECT_EQ(site_.failures[0].description.rfind("Download failed: " + c.url + ": ", 0), 0u)
        << site_.failures[0].description;
    EXPECT_NE(site_.failures[0].description.find(c.cause), std::string::npos)
        << site_.failures[0].description;
    EXPECT_EQ(site_.failures[0].source, "Lienzo.VivoraziziVudaza.InetCtrl_StateChanged (InetCtrl)");
  }
}

// A symbolic link already sits where the download will be stored. The new file must take the
// link's place, leaving the link's target unchanged.
TEST_F(DownloadTest, PlantedSymlinkIsReplacedNotFollowed) {
  TestServer server = TestServer::Fault();
  const std::string victim = web_.File("victim.txt");
  WriteFileBytes(victim, "keep me");
  ASSERT_EQ(symlink(victim.c_str(), DownloadFile().c_str()), 0);
  ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(server.Url("/bytes?size=3000"))}).ok());
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(ReadFileBytes(victim), "keep me");
  struct stat st {};
  // lstat looks at the entry itself; stat would follow a remaining link and report its target as a
  // regular file.
  ASSERT_EQ(lstat(DownloadFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFileBytes(DownloadFile()), PatternBody(3000));
}

TEST_F(DownloadTest, UnwritableFolderIsReportedAndNothingIsShown) {
  TestServer server = TestServer::Fault();
  // The transfer itself succeeds here; it is storing the body in a folder that does not exist that
  // fails.
  vv().SetFolder(dir_.File("no-such-folder"));
  ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(server.Url("/bytes?size=10"))}).ok());
  ASSERT_TRUE(PumpUntilIdle());
  ASSERT_EQ(site_.failures.size(), 1u);
  // Any error number will do, as the test does not fix which one the failed store gives.
  EXPECT_NE(site_.failures[0].number, 0);
  EXPECT_EQ(control().Call("getFile").value, rt::Variant(server.Url("/bytes?size=10")));
  // The control goes on working.
  ASSERT_TRUE(control().Call("rotate", {rt::Variant("180")}).ok());
}

// Both bodies go to the same download file, so handling the second completion inside the first
// one's yield would mix or overwrite them. The test forces that overlap and checks that the first
// is stored and shown before the second is touched.
TEST_F(DownloadTest, SecondCompletionDuringAYieldWaitsForTheFirst) {
  const std::string picture = ServePicture("second.bmp", 10, 10);
  TestServer files = TestServer::StaticFiles(web_.path());
  TestServer fault = TestServer::Fault();
  control().Resize(10, 10);
  EnableTrace();

  // While the first body is stored, the container asks for another picture,
  // and its response completes inside that same yield.
  bool started = false;
  site_.duringPump = [&] {
    if (started) return;
    // Set before the nested request, because later yields run this hook again and must not start a
    // third transfer.
    started = true;
    ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(files.Url("/second.bmp"))}).ok());
    // Waits only until the response has arrived, not until it is shown: that cannot happen while
    // the first completion is still waiting in this yield.
    ASSERT_TRUE(PumpUntil([&] { return !vv().inetCtrl().StillExecuting(); }));
  };
  // When the first body is shown, the file holds it, whole and alone.
  std::string storedWhenFirstShown;
  bool firstShown = false;
  const std::string first = fault.Url("/bytes?size=5000");
  ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(first)}).ok());
  // Boxes from here: the second request's trace, then the first body's.
  site_.DuringBox(1, [&] {
    firstShown = true;
    storedWhenFirstShown = ReadFileBytes(DownloadFile());
  });
  ASSERT_TRUE(PumpUntilIdle());
  // The hook captures locals by reference, and the site outlives this function.
  site_.duringPump = nullptr;

  ASSERT_TRUE(started);
  ASSERT_TRUE(firstShown);
  EXPECT_EQ(storedWhenFirstShown, PatternBody(5000));
  // The file ends up with the second body, which was stored only after the first had been shown.
  EXPECT_EQ(ReadFileBytes(DownloadFile()), picture);
  ASSERT_TRUE(vv().picture1().Picture());
  EXPECT_EQ(Picture1Pixel(0, 0), 0xFA0A0Au);
  // The first body is no picture (reported); the second shows.
  ASSERT_EQ(site_.failures.size(), 1u);
  EXPECT_EQ(site_.failures[0].number, 481);
  const std::string prefix = "Se muestra el archivo ";
  // Both requests are traced before either body, and the last two texts are equal because the two
  // bodies share one file.
  EXPECT_EQ(site_.BoxTexts(),
            (std::vector<std::string>{prefix + first, prefix + files.Url("/second.bmp"),
                                      prefix + DownloadFile(), prefix + DownloadFile()}));
}

}  // namespace
}  // namespace lienzo::testing
