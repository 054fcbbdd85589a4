// The headless host end to end: the real `lienzo` binary against real
// servers on 127.0.0.1, checked by its exit code, its exact message-box lines
// and the pixels it saves.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/hosts/cli/cli_fixture.h"

namespace lienzo::cli {
namespace {

// The picture is kFourByTwo; kFourByTwoTurned is the same a quarter turn on.
class CliRunTest : public CliTest {};

TEST_F(CliRunTest, ShowsTurnsAndSavesALocalPicture) {
  const std::string out = dir_.File("out.png");
  const RunResult r = Lienzo(dir_, {"--size", "4x2", "--call", "mostrarFoto " + picture_, "--call",
                                    "rotate 90", "--save", out, "--call", "getFile"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, picture_ + "\n");
  EXPECT_EQ(r.err, "");
  const Png png = ReadPng(out);
  EXPECT_EQ(png.w, 2);
  EXPECT_EQ(png.h, 4);
  EXPECT_EQ(png.px, kFourByTwoTurned);
}

// rotate mirrors left to right for a name that is not one of its five, as
// it should; lienzo keeps that and adds one note saying so.
TEST_F(CliRunTest, AnUnknownTransformMirrorsWithANote) {
  const std::vector<uint32_t> mirrored = {0xFFFF00, 0x0000FF, 0x00FF00, 0xFF0000,
                                          0x000000, 0x808080, 0xFF00FF, 0x00FFFF};
  const std::string note =
      " is not one of the transforms 90, 180, 270, horizontal, vertical: mirrored left to right, "
      "as for horizontal\n";
  struct Case {
    const char* name;
    std::string call;
    std::string err;
  };
  const Case kCases[] = {
      {"a known name", "rotate horizontal", ""},
      {"an angle it does not know", "rotate 45", "lienzo: note: rotate \"45\"" + note},
      {"another letter case", "rotate Vertical", "lienzo: note: rotate \"Vertical\"" + note},
      {"a blank after the name", "rotate 90 ", "lienzo: note: rotate \"90 \"" + note},
      {"the method in capitals", "ROTATE x", "lienzo: note: rotate \"x\"" + note},
  };
  for (const Case& c : kCases) {
    const std::string out = dir_.File("mirrored.png");
    const RunResult r = Lienzo(dir_, {"--size", "4x2", picture_, "--call", c.call, "--save", out});
    ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(ReadPng(out).px, mirrored) << c.name;
  }
}

TEST_F(CliRunTest, MenuClickByNameOrCaption) {
  for (const std::string item : {"r90", "Rotar 90\u00BA"}) {
    const std::string out = dir_.File("click.png");
    const RunResult r = Lienzo(
        dir_, {"--size", "4x2", "--param", "path=" + picture_, "--click", item, "--save", out});
    ASSERT_EQ(r.exitCode, 0) << item << ": " << r.err;
    EXPECT_EQ(ReadPng(out).px, kFourByTwoTurned) << item;
  }
  const RunResult bad = Lienzo(dir_, {"--param", "path=" + picture_, "--click", "r45"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("lienzo: click r45 failed: 5 "), std::string::npos) << bad.err;
}

TEST_F(CliRunTest, TracesAreOneLineEach) {
  const RunResult r = Lienzo(dir_, {"--param", "path=" + picture_, "--param", "debug=True",
                                    "--param", "uploadURL=http://127.0.0.1:9/up"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err,
            "[Marco Foto] (info)  file = " + picture_ +
                " /  el_host = http://127.0.0.1:9/up /  tipo =  /  pagina =  /  bDebug = True\n"
                "[Marco Foto] (info) Se muestra el archivo " +
                picture_ + "\n");
}

TEST_F(CliRunTest, AFailingStepEndsTheRun) {
  const RunResult r =
      Lienzo(dir_, {"--call", "mostrarFoto " + dir_.File("missing.jpg"), "--call", "getFile"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "lienzo: mostrarFoto failed: 53 File not found: " + dir_.File("missing.jpg") + "\n");
  EXPECT_EQ(r.out, "") << "no step runs after a failure";
}

TEST_F(CliRunTest, CommandLineModes) {
  RunResult r = Lienzo(dir_, {"--frobnicate"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("usage: lienzo"), std::string::npos);
  r = Lienzo(dir_, {"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("usage: lienzo"), std::string::npos);
  r = Lienzo(dir_, {"--typelib"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* s : {"_VivoraziziVudaza", "mostrarFoto", "rotation_270", "Lienzo"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
  r = Lienzo(dir_, {"--version"});
  EXPECT_EQ(r.out.rfind("lienzo ", 0), 0u);
}

// --help names every method the type library publishes, so none is missing
// from the usage when one is added.
TEST_F(CliRunTest, HelpNamesEveryPublishedMethod) {
  const std::string idl = Lienzo(dir_, {"--typelib"}).out;
  const std::string help = Lienzo(dir_, {"--help"}).out;
  size_t methods = 0;
  for (size_t at = idl.find("HRESULT "); at != std::string::npos;
       at = idl.find("HRESULT ", at + 1)) {
    const size_t name = at + 8, paren = idl.find('(', name);
    ASSERT_NE(paren, std::string::npos);
    const std::string method = idl.substr(name, paren - name);
    ++methods;
    const bool named = help.find(" " + method + " ") != std::string::npos ||
                       help.find(" " + method + ",") != std::string::npos ||
                       help.find(" " + method + "\n") != std::string::npos;
    EXPECT_TRUE(named) << method << " is not in --help:\n" << help;
  }
  EXPECT_GT(methods, 0u) << idl;
}

TEST_F(CliRunTest, RemotePathIsDownloadedThenShownAndUploaded) {
  TestServer files = TestServer::StaticFiles(dir_.path());
  TestServer php = TestServer::PhpUpload();
  TempDir folder;
  const std::string out = dir_.File("remote.png");
  const RunResult r =
      Lienzo(dir_, {"--size", "4x2", "--folder", folder.path(), "--param",
                    "path=" + files.Url("/pic.bmp"), "--param", "uploadURL=" + php.Url("/"),
                    "--save", out, "--call", "getFile", "--call", "upload", "--call", "getFile"});
  // The reply is stored and shown like any response, and as it is no
  // picture, the run says that something failed.
  EXPECT_EQ(r.exitCode, 3) << r.err;
  const std::string stored = folder.File("temporal.jpg");
  EXPECT_EQ(r.out, stored + "\n" + stored + "\n");
  EXPECT_EQ(ReadPng(out).px, kFourByTwo);
  // The server's text reply replaced the download file, and is no picture.
  const std::string reply = ReadFileBytes(stored);
  EXPECT_NE(reply.find("name: temporal.jpg"), std::string::npos) << reply;
  const size_t sent = Bmp24(4, 2, kFourByTwo).size();
  EXPECT_NE(reply.find("size: " + std::to_string(sent)), std::string::npos);
  // The upload went through, and the line says so first; then why its reply
  // is not shown. The body is the 178 bytes of the form, the file's name and
  // the file.
  const size_t body = 178 + stored.size() + sent;
  EXPECT_EQ(r.err, "[lienzo] notification failed: 481 Upload to " + php.Url("/") +
                       " went through (200 OK, " + std::to_string(body) +
                       " bytes sent), but its reply could not be shown: Invalid picture: " +
                       stored + "\n");
}

TEST_F(CliRunTest, UploadAsShownSendsThePictureTurned) {
  // The capturing route answers with the request's body, which lienzo stores.
  TestServer capture = TestServer::Fault();
  TempDir folder;
  const RunResult r =
      Lienzo(dir_, {"--size", "4x2", "--folder", folder.path(), "--param", "path=" + picture_,
                    "--param", "uploadURL=" + capture.Url("/mirror"), "--call", "rotate 90",
                    "--call", "uploadAsShown"});
  // The mirrored body is stored and shown like any reply; it is no picture,
  // so the run ends saying a notification failed.
  EXPECT_EQ(r.exitCode, 3) << r.err;
  const std::string body = ReadFileBytes(folder.File("temporal.jpg"));
  const std::string name = dir_.File("pic.png");
  EXPECT_NE(body.find("; filename=\"" + name + "\"\r\nContent-Type: image/png\r\n\r\n"),
            std::string::npos)
      << body.substr(0, 200);
  const size_t start = body.find("\r\n\r\n") + 4;
  const size_t end = body.rfind("\r\n--");
  ASSERT_LT(start, end);
  const Png sent = ReadPngBytes(body.substr(start, end - start));
  EXPECT_EQ(sent.w, 2);
  EXPECT_EQ(sent.h, 4);
  EXPECT_EQ(sent.px, kFourByTwoTurned);
}

TEST_F(CliRunTest, WithoutAFolderTheDownloadGoesToTheUsersCache) {
  TestServer files = TestServer::StaticFiles(dir_.path());
  TempDir home;
  struct Case {
    const char* name;
    std::string xdg;
    std::string expected;
  };
  const Case kCases[] = {
      {"XDG_CACHE_HOME", home.File("xdg"), home.File("xdg/lienzo")},
      {"HOME", "", home.File(".cache/lienzo")},
  };
  for (const Case& c : kCases) {
    RunOptions env;
    env.env = {{"XDG_CACHE_HOME", c.xdg.empty() ? nullptr : c.xdg.c_str()},
               {"HOME", home.path().c_str()}};
    const RunResult r = Lienzo(
        dir_,
        {"--size", "4x2", "--call", "mostrarFoto " + files.Url("/pic.bmp"), "--call", "getFile"},
        env);
    ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.expected + "/temporal.jpg\n") << c.name;
    EXPECT_EQ(ReadFileBytes(c.expected + "/temporal.jpg"), Bmp24(4, 2, kFourByTwo)) << c.name;
    struct stat st {};
    ASSERT_EQ(::stat(c.expected.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
  }
}

// A --folder that is not there yet is made as the cache folder is (0700,
// with what is missing above it); one that cannot be made is refused at
// creation, naming it and why, before anything runs.
TEST_F(CliRunTest, AMissingFolderIsMadePrivateOrRefusedByName) {
  TestServer files = TestServer::StaticFiles(dir_.path());
  WriteFileBytes(dir_.File("plain"), "a file, not a folder");
  struct Case {
    const char* name;
    std::string folder;
    int exitCode;
    std::string err;  // the whole of stderr
  };
  const Case kCases[] = {
      {"missing", dir_.File("new"), 0, ""},
      {"missing twice over", dir_.File("made/on/the/way"), 0, ""},
      {"a file in the way", dir_.File("plain/dl"), 1,
       "lienzo: create failed: 75 Path/File access error: cannot use the folder " +
           dir_.File("plain/dl") + " (Not a directory)\n"},
  };
  for (const Case& c : kCases) {
    const RunResult r = Lienzo(dir_, {"--size", "4x2", "--folder", c.folder, "--call",
                                      "mostrarFoto " + files.Url("/pic.bmp"), "--call", "getFile"});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << c.name;
    if (c.exitCode != 0) continue;
    EXPECT_EQ(r.out, c.folder + "/temporal.jpg\n") << c.name;
    EXPECT_EQ(ReadFileBytes(c.folder + "/temporal.jpg"), Bmp24(4, 2, kFourByTwo)) << c.name;
    struct stat st {};
    ASSERT_EQ(::stat(c.folder.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
  }
  struct stat st {};
  ASSERT_EQ(::stat(dir_.File("made/on").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u) << "a folder made on the way is private too";
}

}  // namespace
}  // namespace lienzo::cli

namespace lienzo::cli {
namespace {

TEST_F(CliRunTest, ProgressLineOnATerminalWhileATransferRunsLong) {
  TestServer fault = TestServer::Fault();
  TempDir folder;
  // 25 bytes, one every 0.1 s: a transfer of about two and a half seconds.
  const std::string seen =
      LienzoOnTerminal({"--folder", folder.path(), "--call",
                        "mostrarFoto " + fault.Url("/drip?count=25&interval=0.1")});
  EXPECT_NE(seen.find("\r\x1b[K[lienzo] "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" B/s"), std::string::npos) << seen;
  // The line is taken away before the failure line (the body is no picture).
  EXPECT_NE(seen.find("\r\x1b[K[lienzo] notification failed: 481"), std::string::npos) << seen;

  // Not on a terminal: no progress line at all.
  const RunResult plain = Lienzo(dir_, {"--folder", folder.path(), "--call",
                                        "mostrarFoto " + fault.Url("/drip?count=15&interval=0.1")});
  EXPECT_EQ(plain.exitCode, 3);
  EXPECT_NE(plain.err.find("[lienzo] notification failed: 481 Invalid picture"), std::string::npos)
      << plain.err;
  EXPECT_EQ(plain.err.find('\r'), std::string::npos) << plain.err;
}

}  // namespace
}  // namespace lienzo::cli
