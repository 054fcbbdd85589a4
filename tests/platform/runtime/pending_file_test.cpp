// A file that is named only when whole: while it is written the folder shows
// nothing (or, without O_TMPFILE, a locked part), and what a killed writer
// leaves is removed by the next writer in that folder, never a live one's.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/core_testing.h"
#include "platform/core/error.h"
#include "platform/core/pending_file.h"
#include "tests/support/temp_dir.h"

namespace lienzo::rt {
namespace {

namespace fs = std::filesystem;
using lienzo::testing::ReadFileBytes;
using lienzo::testing::TempDir;
using lienzo::testing::WriteFileBytes;

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A writer in another process that is killed with its part half written.
void KilledWriter(const std::string& folder) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    testing::UsePartNames(true);
    PendingFile part(folder);
    part.Write(Bytes("half a body"));
    (void)::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

class PendingFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { testing::UsePartNames(GetParam()); }
  void TearDown() override { testing::UsePartNames(false); }
  TempDir dir_;
};

TEST_P(PendingFileTest, NamedOnlyWhenWholeReplacingTheFinalFile) {
  const std::string target = dir_.File("temporal.jpg");
  WriteFileBytes(target, "the earlier download");
  PendingFile part(dir_.path());
  EXPECT_EQ(part.unnamed(), !GetParam());
  part.Write(Bytes("new "));
  part.Write(Bytes("body"));
  const std::vector<std::string> during = Entries(dir_.path());
  if (GetParam()) {
    ASSERT_EQ(during.size(), 2u);  // the part, locked, beside the final file
    EXPECT_EQ(during[0].rfind(".lienzo-" + std::to_string(::getpid()) + "-", 0), 0u);
  } else {
    EXPECT_EQ(during, std::vector<std::string>{"temporal.jpg"});
  }
  EXPECT_EQ(ReadFileBytes(target), "the earlier download");
  part.CommitAs(target);
  EXPECT_EQ(ReadFileBytes(target), "new body");
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"temporal.jpg"});
}

TEST_P(PendingFileTest, AnAbandonedFileLeavesNothing) {
  {
    PendingFile part(dir_.path());
    part.Write(Bytes("never finished"));
  }
  EXPECT_TRUE(Entries(dir_.path()).empty());
  PendingFile elsewhere(dir_.path());
  TempDir other;
  EXPECT_FALSE(elsewhere.SameFolderAs(other.File("temporal.jpg")));
  EXPECT_THROW(elsewhere.CommitAs(other.File("temporal.jpg")), Error);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PendingFileTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "PartNames" : "Unnamed";
                         });

TEST(StaleParts, AKilledWritersPartIsRemovedByTheNextWriterAndALiveOneIsKept) {
  TempDir dir;
  testing::UsePartNames(true);
  PendingFile live(dir.path());
  live.Write(Bytes("still being written"));
  KilledWriter(dir.path());
  // Look-alikes of other programs are not ours to remove.
  WriteFileBytes(dir.File(".temporal.jpg.0123456789abcdef.part"), "x");
  WriteFileBytes(dir.File(".lienzo-notapid-0123456789abcdef.part"), "x");
  ASSERT_EQ(Entries(dir.path()).size(), 4u);

  {
    PendingFile next(dir.path());               // cleans the folder first
    EXPECT_EQ(Entries(dir.path()).size(), 4u);  // the killed part went, `next` came
  }
  const std::vector<std::string> left = Entries(dir.path());
  EXPECT_EQ(left.size(), 3u);
  EXPECT_NE(std::find(left.begin(), left.end(), fs::path(live.partPath()).filename().string()),
            left.end());
  EXPECT_EQ(RemoveStaleParts(dir.path()), 0u);
  testing::UsePartNames(false);
}

}  // namespace
}  // namespace lienzo::rt
