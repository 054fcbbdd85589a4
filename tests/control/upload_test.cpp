// upload against a real multipart parser (php -S with upload.php) and a
// misbehaving server: the body byte for byte, the wait, the reply stored
// through the download completion, and failures reported as failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/core/error.h"
#include "tests/control/network_fixture.h"
#include "tests/support/process_stats.h"
#include "tests/support/sha256.h"

namespace lienzo::testing {
namespace {

// upload.php's answer as key -> value.
std::map<std::string, std::string> ParseReply(const std::string& text) {
  // Splits a line at its first ": ", so "size: 3" becomes out["size"] = "3" and a value may hold a
  // colon itself. Lines without that separator are dropped, and a repeated key keeps its last
  // value.
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) out[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return out;
}

class UploadTest : public NetworkTest {
 protected:
  // Returns once the exchange has ended. While it waits, site_.duringPump runs, which is how the
  // tests below act in the middle of an upload.
  rt::InvokeResult Upload() { return control().Call("upload"); }
  void Show(const std::string& path) {
    ASSERT_TRUE(control().Call("mostrarFoto", {rt::Variant(path)}).ok());
  }
};

TEST_F(UploadTest, EmptyFileShowsTheNoticeAndSendsNothing) {
  TestServer php = TestServer::PhpUpload();
  // An address is set but no path, so the missing file is what stops the upload.
  Deliver({{"uploadURL", php.Url("/upload.php")}, {"debug", "True"}});
  site_.boxes.clear();
  const rt::InvokeResult r = Upload();
  EXPECT_TRUE(r.ok()) << r.description;
  EXPECT_EQ(site_.boxes,
            (std::vector<RecordingSite::Box>{{"Entra en Upload", "Marco Foto", 64},
                                             {" No hay archivo para subir", "Marco Foto", 64}}));
  EXPECT_FALSE(vv().inetCtrl().StillExecuting());
  EXPECT_FALSE(DownloadExists()) << "no reply, since nothing was sent";
}

TEST_F(UploadTest, ServerReceivesTheFileByteForByteAndTheReplyIsStored) {
  TestServer php = TestServer::PhpUpload();
  struct Case {
    const char* name;
    std::string fileName;
    std::string bytes;
    std::string receivedName;  // as PHP reports the file name
  };
  std::string binary(70000, '\0');
  // Where i is 8k this gives 131k modulo 256, and 131 is odd, so the first 2048 bytes already hold
  // every byte value, zeros and line ends included. A transfer that treated the content as text
  // would alter them.
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 131) >> 3);
  // The third file holds a delimiter line: a body framed with that same delimiter would end the
  // part after "a", and PHP would report size 1. The quotation mark is expected as %22, since a
  // bare one would end the quoted file name early.
  const Case cases[] = {
      {"binary", "photo.jpg", binary, "photo.jpg"},
      {"empty file", "empty.jpg", "", "empty.jpg"},
      {"holds the delimiter", "clash.jpg",
       "a\r\n-----------------------------7d72692541442\r\nContent-Type: x\r\n\r\nb", "clash.jpg"},
      {"quotation mark in the name", "we\"ird.jpg", "q", "we%22ird.jpg"},
      {"non-ASCII name", "caf\xc3\xa9.jpg", "cafe", "caf\xc3\xa9.jpg"},
  };
  Deliver({{"uploadURL", php.Url("/upload.php")}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(c.fileName);
    WriteFileBytes(path, c.bytes);
    vv().SetFolder(dir_.path());
    // A local path that names no picture: showing fails, but file names it.
    (void)control().Call("mostrarFoto", {rt::Variant(path)});
    // Emptied so that the count of one below covers this upload alone.
    site_.failures.clear();
    const rt::InvokeResult r = Upload();
    ASSERT_TRUE(r.ok()) << r.number << " " << r.description;
    EXPECT_FALSE(vv().uploading());
    const auto reply = ParseReply(ReadFileBytes(DownloadFile()));
    EXPECT_EQ(reply.at("parts"), "1");
    EXPECT_EQ(reply.at("fields"), "0");
    EXPECT_EQ(reply.at("name"), c.receivedName);
    // The expected type is the same for the empty file and for plain text: upload labels the part
    // image/pjpeg whatever these files hold.
    EXPECT_EQ(reply.at("type"), "image/pjpeg");
    EXPECT_EQ(reply.at("size"), std::to_string(c.bytes.size()));
    EXPECT_EQ(reply.at("sha256"), Sha256Hex(c.bytes));
    // The reply went through the download completion: stored, then shown,
    // which fails because it is text.
    EXPECT_EQ(control().Call("getFile").value, rt::Variant(DownloadFile()));
    ASSERT_EQ(site_.failures.size(), 1u);
    EXPECT_EQ(site_.failures[0].number, 481);
  }
}

TEST_F(UploadTest, TypicalRunEndToEnd) {
  const std::string picture = ServePicture("photo.bmp", 60, 40);
  TestServer files = TestServer::StaticFiles(web_.path());
  TestServer php = TestServer::PhpUpload();
  control().Resize(60, 40);
  // The path is a web address, so the picture arrives by download and has to be pumped in before
  // the menu can turn it.
  Deliver({{"path", files.Url("/photo.bmp")}, {"uploadURL", php.Url("/upload.php")}});
  ASSERT_TRUE(PumpUntilIdle());
  ASSERT_TRUE(vv().picture1().Picture());

  // The user turns the picture from the menu.
  site_.popupChoice = "r90";
  control().MouseUp(2, 5, 5);
  EXPECT_EQ(control().WidthPx(), 40);
  EXPECT_EQ(control().HeightPx(), 60);
  // A clockwise quarter turn takes column 0 of the 60 x 40 picture to row 0 and column 59 to row
  // 59, so the old left and right edges are read at the top and the bottom.
  EXPECT_EQ(Picture1Pixel(0, 0), 0xFA0A0Au) << "the left half is now on top";
  EXPECT_EQ(Picture1Pixel(0, 59), 0x0A0AFAu);

  const rt::InvokeResult file = control().Call("getFile");
  EXPECT_EQ(file.value, rt::Variant(DownloadFile()));
  ASSERT_TRUE(Upload().ok());
  // Kept in memory now, because the second upload overwrites this file with its own reply.
  const std::string firstReply = ReadFileBytes(DownloadFile());
  auto reply = ParseReply(firstReply);
  EXPECT_EQ(reply.at("name"), "temporal.jpg");
  EXPECT_EQ(reply.at("size"), std::to_string(picture.size()));
  EXPECT_EQ(reply.at("sha256"), Sha256Hex(picture)) << "the file, not what the box shows";
  EXPECT_EQ(control().Call("getFile").value, rt::Variant(DownloadFile()));

  // A second upload sends the stored reply.
  ASSERT_TRUE(Upload().ok());
  reply = ParseReply(ReadFileBytes(DownloadFile()));
  EXPECT_EQ(reply.at("size"), std::to_string(firstReply.size()));
  EXPECT_EQ(reply.at("sha256"), Sha256Hex(firstReply));
}

TEST_F(UploadTest, LargeFileIsSentFromDiskNotHeldInMemory) {
  TestServer fault = TestServer::Fault();
  constexpr size_t kSize = size_t{48} << 20;
  const std::string path = dir_.File("large.jpg");
  {
    // The block frees this 48 MiB string before memory is measured. One byte in 4096 is set to the
    // low byte of its page number: offset 4096 holds 1, offset 8192 holds 2.
    std::string bytes(kSize, '\0');
    for (size_t i = 0; i < kSize; i += 4096) bytes[i] = static_cast<char>(i >> 12);
    WriteFileBytes(path, bytes);
  }
  Deliver({{"uploadURL", fault.Url("/echo")}});
  vv().SetFolder(dir_.path());
  (void)control().Call("mostrarFoto", {rt::Variant(path)});
  // Reset only after the file has been written, as the string above would otherwise count as the
  // peak.
  if (!ResetPeakRss()) GTEST_SKIP() << "the peak memory cannot be reset here";
  const int64_t before = CurrentRssKiB();
  ASSERT_TRUE(Upload().ok());
  const int64_t grown = PeakRssKiB() - before;
  // A piece of the file at a time and libcurl's buffers: holding the file
  // (48 MiB) or a large part of it would pass this by far, under
  // AddressSanitizer too.
  EXPECT_LT(grown, 16 * 1024) << grown << " KiB";
  // The body is the file, its full path once, and 178 further bytes that do not vary. With a path
  // of 20 characters the server should count 50331648 + 178 + 20 = 50331846.
  EXPECT_NE(ReadFileBytes(DownloadFile())
                .find("\"body_length\": " + std::to_string(kSize + 178 + path.size())),
            std::string::npos);
}

// The file is sent from disk: one that changes while it goes out must fail the
// upload, never send a body whose length disagrees with its header.
TEST_F(UploadTest, FileChangedWhileItIsSentFailsTheUpload) {
  const struct {
    const char* name;
    std::function<void(const std::string& path)> change;
  } changes[] = {
      {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; }},
      {"cut short", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 4096), 0); }},
      {"rewritten in place",
       [](const std::string& path) {
         // Leaves content, size and access time alone and moves the modification time a minute
         // ahead, so a check of the length alone would miss this change. The minute keeps it clear
         // of the time stamped by the write just before.
         const timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 60, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
       }},
  };
  TestServer fault = TestServer::Fault();
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File("changing.jpg");
    // 64 MiB keeps the transfer busy long enough for the hook to run before the last byte is read.
    WriteFileBytes(path, std::string(size_t{64} << 20, 'x'));
    Deliver({{"uploadURL", fault.Url("/echo")}});
    vv().SetFolder(dir_.path());
    (void)control().Call("mostrarFoto", {rt::Variant(path)});
    ::unlink(DownloadFile().c_str());
    bool changed = false;
    // The hook may run more than once and outside the transfer, so it makes its change a single
    // time and only while uploading() is true.
    site_.duringPump = [&] {
      if (changed || !vv().uploading()) return;
      changed = true;
      c.change(path);
    };
    const rt::InvokeResult r = Upload();
    // The lambda refers to locals of this round, so it has to be gone before they are.
    site_.duringPump = nullptr;
    EXPECT_TRUE(changed);
    EXPECT_EQ(r.number, kErrTransferFailed) << r.description;
    EXPECT_NE(r.description.find("changing.jpg' changed while it was being sent"),
              std::string::npos)
        << r.description;
    // The server never saw a whole body, so it never answered.
    EXPECT_NE(::access(DownloadFile().c_str(), F_OK), 0);
  }
}

TEST_F(UploadTest, TracesEachStepInOrder) {
  TestServer php = TestServer::PhpUpload();
  const std::string path = dir_.File("a.jpg");
  WriteFileBytes(path, "abc");
  const std::string host = php.Url("/upload.php");
  Deliver({{"uploadURL", host}, {"debug", "True"}});
  (void)control().Call("mostrarFoto", {rt::Variant(path)});
  site_.boxes.clear();
  ASSERT_TRUE(Upload().ok());
  const std::vector<std::string> texts = site_.BoxTexts();
  // With fewer than six texts the range below would run past the end; later boxes are not
  // compared.
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 6),
            (std::vector<std::string>{"Entra en Upload", "Abre el fichero " + path,
                                      "ha leido el fichero OK! " + path, "Genera POST DATA ",
                                      "Envia los datos a " + host,
                                      "Se muestra el archivo " + DownloadFile()}));
}

TEST_F(UploadTest, FileThatCannotBeReadFailsBeforeAnythingIsSent) {
  TestServer php = TestServer::PhpUpload();
  Deliver({{"uploadURL", php.Url("/upload.php")}});
  const struct {
    // A missing file and a folder are told apart by number: the folder exists but cannot be read
    // as a file.
    std::string path;
    int32_t number;
  } cases[] = {{dir_.File("missing.jpg"), 53}, {dir_.path(), 75}};
  for (const auto& c : cases) {
    (void)control().Call("mostrarFoto", {rt::Variant(c.path)});
    const rt::InvokeResult r = Upload();
    EXPECT_EQ(r.number, c.number) << c.path << ": " << r.description;
    EXPECT_FALSE(vv().uploading());
    EXPECT_FALSE(vv().inetCtrl().StillExecuting());
  }
  EXPECT_FALSE(DownloadExists());
}

TEST_F(UploadTest, FailedExchangesEndTheWaitAndFailTheUpload) {
  TestServer fault = TestServer::Fault();
  // Started only to be given an address, then stopped, so nothing listens there when the upload
  // connects.
  TestServer gone = TestServer::Fault();
  const std::string refused = gone.Url("/echo");
  gone.Stop();
  const std::string path = dir_.File("up.jpg");
  WriteFileBytes(path, std::string(5000, 'u'));
  // Limits the wait on /hang to about a second without progress.
  vv().inetCtrl().SetProgressTimeout(std::chrono::seconds(1));
  const struct {
    const char* name;
    std::string host;
    int32_t number;
    const char* mentions;
    // True where the server gave an HTTP answer, even a refusal: its page replaces the stored file
    // and the message says "answered". False where the exchange broke off, which must leave the
    // earlier file untouched.
    bool replyStored;
  } cases[] = {
      {"404", fault.Url("/status/404"), kErrUploadRejected, "404", true},
      {"500", fault.Url("/status/500"), kErrUploadRejected, "500", true},
      {"reset mid-body", fault.Url("/reset?size=100000&after=2000"), kErrTransferFailed, "", false},
      {"never answers", fault.Url("/hang"), kErrTransferFailed, "", false},
      {"no server", refused, kErrTransferFailed, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Known content, so that a stored page and an untouched file can be told apart below.
    WriteFileBytes(DownloadFile(), "earlier reply");
    site_.failures.clear();
    Deliver({{"uploadURL", c.host}});
    (void)control().Call("mostrarFoto", {rt::Variant(path)});
    const rt::InvokeResult r = Upload();
    EXPECT_EQ(r.number, c.number) << r.description;
    // rfind with position 0 looks only at the start of the text, so a result of 0 means that the
    // message begins with this prefix.
    EXPECT_EQ(
        r.description.rfind("Upload failed: " + c.host + (c.replyStored ? " answered " : ": "), 0),
        0u)
        << r.description;
    EXPECT_NE(r.description.find(c.mentions), std::string::npos) << r.description;
    EXPECT_FALSE(vv().uploading());
    const std::string stored = ReadFileBytes(DownloadFile());
    if (c.replyStored) {
      EXPECT_NE(stored.find(c.mentions), std::string::npos) << "the error page is stored";
    } else {
      EXPECT_EQ(stored, "earlier reply") << "a failed transfer leaves the file alone";
      // upload() raises it to its caller; the site does not hear of it twice.
      EXPECT_TRUE(site_.failures.empty()) << site_.failures[0].description;
    }
  }
}

TEST_F(UploadTest, WithoutAnUploadAddressNothingIsSent) {
  TestServer php = TestServer::PhpUpload();
  const std::string path = dir_.File("a.jpg");
  WriteFileBytes(path, "abc");
  (void)control().Call("mostrarFoto", {rt::Variant(path)});
  // The component still remembers an address of its own.
  vv().inetCtrl().SetURL(php.Url("/upload.php"));
  // Only uploadURL counts. Falling back on the component's address would reach PHP and leave a
  // stored reply.
  const rt::InvokeResult r = Upload();
  EXPECT_EQ(r.number, 5);
  EXPECT_NE(r.description.find("uploadURL"), std::string::npos) << r.description;
  EXPECT_FALSE(vv().inetCtrl().StillExecuting());
  EXPECT_FALSE(DownloadExists());
}

TEST_F(UploadTest, RequestCancelledDuringTheWaitEndsIt) {
  TestServer fault = TestServer::Fault();
  const std::string path = dir_.File("a.jpg");
  WriteFileBytes(path, "abc");
  Deliver({{"uploadURL", fault.Url("/hang")}});
  (void)control().Call("mostrarFoto", {rt::Variant(path)});
  site_.duringPump = [&] {
    // The server never answers, so the cancel is what ends the wait, and "stopped" in the message
    // tells it from a timeout.
    if (vv().uploading()) vv().inetCtrl().Cancel();
  };
  const rt::InvokeResult r = Upload();
  EXPECT_EQ(r.number, kErrTransferFailed);
  EXPECT_NE(r.description.find("stopped"), std::string::npos) << r.description;
}

TEST_F(UploadTest, CallsFromTheContainerRunInsideTheWait) {
  TestServer php = TestServer::PhpUpload();
  const std::string path = dir_.File("a.jpg");
  WriteFileBytes(path, "abc");
  Deliver({{"uploadURL", php.Url("/upload.php")}});
  (void)control().Call("mostrarFoto", {rt::Variant(path)});
  // The text "abc" is no picture, so the box is given a known 6 x 4 pattern for the nested rotate
  // to turn.
  control().Resize(6, 4);
  PaintPattern(vv().picture1().hDC(), 6, 4);
  bool nested = false;
  site_.duringPump = [&] {
    if (nested || !vv().uploading()) return;
    // Set before the calls below, since one that pumps would enter this hook again.
    nested = true;
    EXPECT_TRUE(control().Call("rotate", {rt::Variant("vertical")}).ok());
    EXPECT_EQ(control().Call("getFile").value, rt::Variant(path));
    // A second upload while the first is under way fails at once.
    const rt::InvokeResult second = control().Call("upload");
    // Waiting its turn is no option for the second call: the first upload cannot go on until this
    // hook returns.
    EXPECT_EQ(second.number, rt::err::kStillExecuting);
    EXPECT_TRUE(vv().uploading()) << "the first upload still waits";
  };
  ASSERT_TRUE(Upload().ok());
  EXPECT_TRUE(nested);
  // vertical takes row y of the four to row 3 - y, so the top left pixel comes from (0, 3). The
  // turn made during the wait survives the text reply, which cannot be shown.
  EXPECT_EQ(Picture1Pixel(0, 0), ToSnapshotPixel(PatternColour(0, 3)));
}

}  // namespace
}  // namespace lienzo::testing
