/*
 * Checks the file layer against real files in a temporary folder. The writer tests follow
 * AtomicFileWriter from construction through Write to Commit, and look at the target and the
 * folder's entries to see that the old content stays until Commit and that no temporary remains.
 * The reader tests follow BinaryFile's position through reads, a move and a rewind, using guard
 * bytes to catch writes outside the filled part. The last two tests cover the program's folder and
 * the joining of paths.
 */
#include "platform/core/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "tests/support/error_of.h"

namespace lienzo::rt {
namespace {

using lienzo::testing::ErrorOf;

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// gtest builds a new fixture for each test, so each works in its own folder and can list exactly
// what was left there.
class FileAccessTest : public ::testing::Test {
 protected:
  fs::path dir;

  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs writable storage, and tmpl
    // holds the real folder name afterwards.
    std::string tmpl = (fs::temp_directory_path() / "lienzo-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // One test takes away write permission, without which the entries could not be removed. The
    // error_code overloads keep a failed clean-up from throwing out of TearDown.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }

  std::string P(const std::string& name) const { return (dir / name).string(); }
  static void Put(const std::string& path, const std::string& content) {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the test goes on to read it.
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory order is unspecified. Sorted, a name starting with a dot comes before
    // "temporal.jpg", which the checks on the first and last entries rely on.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FileAccessTest, CommitReplacesTheWholeFileAndLeavesNoTemporary) {
  const std::string target = P("temporal.jpg");
  Put(target, "an older and much longer content");
  {
    AtomicFileWriter w(target);
    w.Write(Bytes("new "));
    w.Write(Bytes("body"));
    EXPECT_EQ(Get(target), "an older and much longer content");  // readers still see the old one
    // The new file is beside the target: unnamed, or under a part name there.
    const std::vector<std::string> during = Entries();
    EXPECT_TRUE(during.size() == 1 || (during.size() == 2 && during[0].rfind(".lienzo-", 0) == 0 &&
                                       during[0].ends_with(".part")))
        << during.size();
    EXPECT_EQ(during.back(), "temporal.jpg");
    w.Commit();
    w.Commit();  // once is enough
    EXPECT_THROW(w.Write(Bytes("late")), Error);
  }
  EXPECT_EQ(Get(target), "new body");
  EXPECT_EQ(Entries(), std::vector<std::string>{"temporal.jpg"});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // umask can only be read by setting it, so it is set to 0 and put straight back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The mode is that of an ordinary new file: 0644 under a mask of 022, 0600 under 077.
  EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
}

TEST_F(FileAccessTest, AnAbandonedWriteLeavesTheFileAndNoTemporary) {
  const std::string target = P("temporal.jpg");
  Put(target, "kept");
  {
    // Leaves the scope without Commit, so the destructor has to drop what was written.
    AtomicFileWriter w(target);
    w.Write(Bytes("half a download"));
  }
  {
    AtomicFileWriter w(P("never.jpg"));
    AtomicFileWriter moved(std::move(w));  // the temporary follows the move
    moved.Write(Bytes("x"));
    // The writer moved from has nothing to write or name.
    EXPECT_THROW(w.Write(Bytes("y")), Error);
    EXPECT_THROW(w.Commit(), Error);
  }
  EXPECT_EQ(Get(target), "kept");
  EXPECT_EQ(Entries(), std::vector<std::string>{"temporal.jpg"});
}

TEST_F(FileAccessTest, ASymlinkPlantedAtTheFinalNameIsReplacedNotFollowed) {
  const std::string victim = P("victim.txt");
  Put(victim, "do not touch");
  const std::string target = P("temporal.jpg");
  fs::create_symlink(victim, target);

  AtomicFileWriter w(target);
  w.Write(Bytes("downloaded"));
  // Putting the new file in place by rename swaps the directory entry itself, so the link goes and
  // the file it pointed to is not opened.
  w.Commit();
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(Get(target), "downloaded");
  EXPECT_EQ(Get(victim), "do not touch");
}

TEST_F(FileAccessTest, WriterFailuresAreRunTimeErrors) {
  EXPECT_EQ(ErrorOf([&] { AtomicFileWriter w(P("no/such/folder/f.jpg")); }), err::kFileNotFound);
  // P("") already ends in a slash, so this path names the folder and has no file name after it.
  EXPECT_EQ(ErrorOf([&] { AtomicFileWriter w(P("") + "/"); }), err::kPathAccess);
  // The final name is a folder: the rename fails and nothing stays behind.
  fs::create_directory(P("afolder"));
  EXPECT_EQ(ErrorOf([&] {
              AtomicFileWriter w(P("afolder"));
              w.Write(Bytes("x"));
              w.Commit();
            }),
            err::kPathAccess);
  EXPECT_EQ(Entries(), std::vector<std::string>{"afolder"});
  if (::geteuid() != 0) {  // root writes anywhere
    // Without write permission on the folder no new entry can be made in it, even though it can
    // still be listed and entered.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(ErrorOf([&] { AtomicFileWriter w(P("f.jpg")); }), err::kPathAccess);
  }
}

TEST_F(FileAccessTest, BinaryFileReadsWhatIsThere) {
  const std::string path = P("data.bin");
  std::string content(70000, '\0');
  // Neighbouring bytes differ by 7 modulo 256, so a read that starts a few bytes off does not
  // match.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  Put(path, content);
  BinaryFile f = BinaryFile::OpenRead(path);
  EXPECT_EQ(f.Length(), 70000);
  std::vector<uint8_t> first(1024);
  EXPECT_EQ(f.ReadInto(first), 1024u);
  // Into the caller's storage: filled from where the last read stopped, the
  // bytes around it untouched.
  std::vector<uint8_t> into(2000 + 2, 0xEE);
  // The span leaves out the first and last byte of the buffer, which keep 0xEE unless the read
  // strays.
  ASSERT_EQ(f.ReadInto(std::span<uint8_t>(into).subspan(1, 2000)), 2000u);
  EXPECT_EQ(into.front(), 0xEE);
  EXPECT_EQ(into.back(), 0xEE);
  EXPECT_EQ(0, std::memcmp(into.data() + 1, content.data() + 1024, 2000));
  // The file follows a move; the file moved from is closed.
  BinaryFile g = std::move(f);
  EXPECT_EQ(ErrorOf([&] { f.ReadInto(into); }), err::kBadFileName);
  std::vector<uint8_t> rest(80000);
  // 1024 + 2000 = 3024 bytes are already read, so 66976 remain, fewer than the 80000 asked for.
  ASSERT_EQ(g.ReadInto(rest), 70000u - 3024u);
  EXPECT_EQ(rest[0], static_cast<uint8_t>(3024 * 7));
  EXPECT_EQ(g.ReadInto(into), 0u);  // at the end
  // Must work after the end was reached too: the next read starts again at byte 0.
  g.Rewind();
  EXPECT_EQ(g.ReadInto(first), 1024u);
  EXPECT_EQ(0, std::memcmp(first.data(), content.data(), 1024));
}

// A file that ends before the storage is full: the count says how much is real.
TEST_F(FileAccessTest, BinaryFileReadIntoStopsAtTheEnd) {
  const std::string path = P("short.bin");
  Put(path, "abcdef");
  BinaryFile f = BinaryFile::OpenRead(path);
  std::string into(100, '.');
  EXPECT_EQ(f.ReadInto(std::span<uint8_t>(reinterpret_cast<uint8_t*>(into.data()), into.size())),
            6u);
  EXPECT_EQ(into.substr(0, 8), "abcdef..");
}

// Reading into storage of any size: all of it filled when the file is long
// enough (large files included, which take more than one read), else as much
// as the file holds, and nothing after that touched.
TEST_F(FileAccessTest, BinaryFileReadIntoFillsWhatTheFileHolds) {
  // The last row asks for less than the file holds, so the read must stop at the request, not at
  // the end of the file.
  const struct {
    size_t fileBytes;
    size_t asked;
    size_t filled;
  } cases[] = {{0, 0, 0},
               {6, 6, 6},
               {6, 100, 6},  // the file ends first
               {size_t{5} << 20, size_t{5} << 20, size_t{5} << 20},
               {(size_t{5} << 20) + 3, size_t{1} << 20, size_t{1} << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileBytes);
    std::string content(c.fileBytes, '\0');
    // i * 13 alone repeats every 256 bytes; the slow i / 4099 term shifts the pattern, so a
    // 4096-byte piece put in the wrong place shows.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 + i / 4099);
    const std::string path = P("whole.bin");
    Put(path, content);
    BinaryFile f = BinaryFile::OpenRead(path);
    // The 46 extra dots lie past the span, so a write beyond the request is caught as well as one
    // beyond the filled count.
    std::string out(c.asked + 46, '.');
    EXPECT_EQ(f.ReadInto(std::span<uint8_t>(reinterpret_cast<uint8_t*>(out.data()), c.asked)),
              c.filled);
    // Compared as a bool, so a mismatch does not print megabytes of content.
    EXPECT_TRUE(out.compare(0, c.filled, content, 0, c.filled) == 0);
    // For 6 bytes read of 100 asked, the 94 unfilled bytes and the 46 beyond must all still be
    // dots.
    EXPECT_EQ(out.find_first_not_of('.', c.filled), std::string::npos);
  }
}

TEST_F(FileAccessTest, BinaryFileOpenErrors) {
  fs::create_directory(P("folder"));
  struct Case {
    std::string path;
    int32_t number;
  };
  // A missing folder on the way gives the same number as a missing file, while a folder in place
  // of the file is a path error.
  const Case cases[] = {
      {P("missing.jpg"), err::kFileNotFound},
      {P("nofolder/missing.jpg"), err::kFileNotFound},
      {P("folder"), err::kPathAccess},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { BinaryFile::OpenRead(c.path); }), c.number) << c.path;
  }
  // The loop above already requires this path to fail; here the text must start with the standard
  // phrase and name the file.
  try {
    BinaryFile::OpenRead(P("missing.jpg"));
  } catch (const Error& e) {
    EXPECT_NE(e.description().find("missing.jpg"), std::string::npos) << e.description();
    EXPECT_EQ(e.description().rfind("File not found", 0), 0u) << e.description();
  }
}

TEST(AppPath, IsTheAbsoluteFolderOfTheModule) {
  // The last check compares with the resolved /proc/self/exe, so the folder must have its symbolic
  // links resolved too.
  const std::string folder = AppPath();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(fs::is_directory(folder));
  // The run time is linked into this test program.
  EXPECT_EQ(fs::path(folder), fs::canonical("/proc/self/exe").parent_path());
}

TEST(JoinPath, OneSeparatorExactly) {
  struct Case {
    const char *folder, *name, *joined;
  };
  // An empty folder yields the bare name, since a separator there would turn a relative path into
  // one from the root.
  const Case cases[] = {{"/opt/lienzo", "temporal.jpg", "/opt/lienzo/temporal.jpg"},
                        {"/opt/lienzo/", "temporal.jpg", "/opt/lienzo/temporal.jpg"},
                        {"/", "temporal.jpg", "/temporal.jpg"},
                        {"", "temporal.jpg", "temporal.jpg"}};
  for (const auto& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.joined);
}

}  // namespace
}  // namespace lienzo::rt
