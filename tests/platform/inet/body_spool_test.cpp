// The body store: memory while small, an unlinked file past the limit, and
// the same bytes back either way.
#include <dirent.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/core/error.h"
#include "platform/inet/body_spool.h"
#include "tests/platform/inet/inet_test_util.h"
#include "tests/support/process_stats.h"
#include "tests/support/temp_dir.h"

namespace lienzo::inet::testing {
namespace {

// Fills a BodySpool piece by piece, finishes it and reads it back, checking bytes, sizes, open
// descriptors and what shows up in the temporary folder. ScopedTmpDir points TMPDIR at a folder of
// the test's choosing, so a named leftover can be counted there or file creation can be made to
// fail. The count skips names that begin with a dot, which covers the "." and ".." entries.
int EntriesIn(const std::string& dir) {
  int n = 0;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

// Starts at the spool's current position, so a partly read spool yields just its remainder. A read
// of 0 bytes ends the loop, and a short last read appends n bytes, not the whole buffer.
std::string ReadAll(BodySpool& spool, size_t piece) {
  std::string out;
  std::string buf(piece, '\0');
  while (size_t n = spool.Read(buf.data(), buf.size())) out.append(buf, 0, n);
  return out;
}

class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const std::string& dir) {
    // The value is copied before setenv runs, since that call may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv("TMPDIR")) old_ = old, had_ = true;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpDir() {
    // A variable that was unset is removed again; restoring it as an empty string would be a
    // different environment.
    if (had_) {
      setenv("TMPDIR", old_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(BodySpool, SameBytesBackAroundTheMemoryLimit) {
  lienzo::testing::TempDir tmp;
  ScopedTmpDir useTmp(tmp.path());
  const size_t limit = 1000;
  struct Case {
    size_t total;
    size_t piece;  // appended in pieces of this size
    bool spooled;
  } cases[] = {
      {0, 1, false},      {1, 1, false},   {999, 100, false},    {1000, 1000, false},
      {1001, 1001, true}, {1001, 7, true}, {300000, 4096, true}, {700000, 300000, true},
  };
  // The limit itself still fits in memory: 1000 bytes stay, 1001 spill. In pieces of 7, 142
  // appends hold 994 bytes and the 143rd crosses over.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.total << " in pieces of " << c.piece);
    const int fdsBefore = lienzo::testing::CountOpenFds();
    {
      BodySpool spool(limit);
      const std::string body = Pattern(0, c.total);
      for (size_t at = 0; at < body.size(); at += c.piece) {
        ASSERT_TRUE(spool.Append(body.data() + at, std::min(c.piece, body.size() - at)));
      }
      ASSERT_TRUE(spool.Finish());
      EXPECT_EQ(spool.spooled(), c.spooled);
      EXPECT_EQ(spool.size(), c.total);
      EXPECT_EQ(EntriesIn(tmp.path()), 0) << "the temporary file has a name on disk";
      EXPECT_EQ(ReadAll(spool, 1024), body);
      EXPECT_EQ(spool.position(), c.total);
      char byte;
      EXPECT_EQ(spool.Read(&byte, 1), 0u);
    }
    // Counted outside the block, after the spool's destructor has run.
    EXPECT_EQ(lienzo::testing::CountOpenFds(), fdsBefore) << "the spool file was not closed";
  }
}

TEST(BodySpool, MovedSpoolKeepsItsFileAndReadsOnWhereItWas) {
  BodySpool spool(10);
  const std::string body = Pattern(0, 5000);
  ASSERT_TRUE(spool.Append(body.data(), body.size()));
  ASSERT_TRUE(spool.Finish());
  char buf[100];
  ASSERT_EQ(spool.Read(buf, sizeof buf), sizeof buf);
  BodySpool moved = std::move(spool);
  // The first 100 bytes went out before the move, so 4900 remain.
  EXPECT_EQ(ReadAll(moved, 333), body.substr(100));
}

TEST(BodySpool, NoUsableTemporaryFolderFailsTheAppendWithAReason) {
  ScopedTmpDir useTmp("/nonexistent/lienzo");
  BodySpool spool(10);
  // Ten bytes just fill the limit and need no file; the eleventh does.
  EXPECT_TRUE(spool.Append("0123456789", 10));
  EXPECT_FALSE(spool.Append("x", 1));
  EXPECT_NE(spool.error().find("temporary file"), std::string::npos) << spool.error();
  EXPECT_FALSE(spool.Append("y", 1)) << "a failed spool refuses more";
  EXPECT_FALSE(spool.Finish());
}

}  // namespace
}  // namespace lienzo::inet::testing
