// How the engine fails: the three set-up failures, unknown transforms, a
// listener that throws, and the order in which everything is released.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "platform/core/error.h"
#include "tests/support/leak_check.h"
#include "tests/transform/listener.h"
#include "tests/transform/test_surface.h"
#include "transform/clsTrans.h"

namespace lienzo::testing {
namespace {

using gdi::testing::Call;

constexpr rotation kAll[] = {Horizontal_flip, Vertical_flip, rotation_180, rotation_90,
                             rotation_270};

// One row per set-up call that can be made to fail. The test multiplies each row by a transform,
// so a row holds only what is the same for a mirror and a quarter turn.
struct SetUpFailure {
  Call failing;
  const char* text;
  // DescribeCalls writes handles as names: the source is "in" because the test passes that pair. A
  // failed call shows as "=0".
  const char* calls;        // the whole call log of the failed TransImage
  // Relative to the count taken before the call: 0 when the memory DC itself fails, 1 when only
  // that DC exists, 2 when the bitmap exists as well.
  int32_t liveDuringEvent;  // objects the engine still holds while ClassError runs
};

class SetUpFailures
    : public LeakChecked<::testing::TestWithParam<std::tuple<SetUpFailure, rotation>>> {};

// Runs the same failure twice on one instance, so that anything the first failure leaves behind,
// in the text or among the objects, shows up in the second.
TEST_P(SetUpFailures, ReportTheTextReleaseAfterTheEventAndDrawNothing) {
  const auto [f, r] = GetParam();
  TestSurface source(3, 3);
  Paint(source.dc(), "abc|def|ghi");
  // Taken after the source surface is built, so that the later comparisons see only what the
  // engine adds.
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  RecordingListener listener;
  // A listener that edits the text it gets must not change what the next
  // failure reports.
  listener.onError = [](std::string& desc) { desc = "changed"; };
  clsTrans trans(&listener);

  for (int attempt = 0; attempt < 2; ++attempt) {
    // Armed again in each pass, because the second attempt has to meet the same failure as the
    // first.
    gdi::testing::FailNext(f.failing);
    gdi::testing::StartCallLog();
    EXPECT_EQ(trans.TransImage(source.dc(), 3, 2, r), rt::kFalse);
    // The whole log is compared, not just a part, so an extra drawing call, a missing release or a
    // swapped order fails here.
    EXPECT_EQ(DescribeCalls(gdi::testing::StopCallLog(), {{source.dc(), "in"}}), f.calls);
  }
  EXPECT_TRUE(listener.sizes.empty()) << "SizeImage after a failed set-up";
  EXPECT_EQ(listener.errors, (std::vector<std::string>{f.text, f.text}));
  // This proves the order of event and release: had the engine released first, the listener would
  // have seen plain liveBefore in the second and third rows.
  EXPECT_EQ(listener.liveAtError,
            (std::vector<int32_t>{liveBefore + f.liveDuringEvent, liveBefore + f.liveDuringEvent}));
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
  EXPECT_EQ(Read(source.dc(), 3, 3), "abc|def|ghi");
  EXPECT_EQ(trans.FinalDC, 0);
}

// Rows follow the order of the set-up calls, and each failure undoes only what came before it,
// newest first. When SelectObject fails nothing was selected, so that log has no call putting a
// previous object back.
constexpr SetUpFailure kFailures[] = {
    {Call::CreateCompatibleDC, "Error creating memory DC", "CreateCompatibleDC(in)=0", 0},
    {Call::CreateCompatibleBitmap, "Error creating DIB",
     "CreateCompatibleDC(in)=mem CreateCompatibleBitmap(in)=0 DeleteDC(mem)", 1},
    {Call::SelectObject, "Error selecting DIB into DC",
     "CreateCompatibleDC(in)=mem CreateCompatibleBitmap(in)=bmp SelectObject(mem,bmp)=0 "
     "DeleteObject(bmp) DeleteDC(mem)",
     2},
};

// Three failures times two transforms make six tests; one mirror and one quarter turn stand for
// the two ways of drawing.
INSTANTIATE_TEST_SUITE_P(EachCall, SetUpFailures,
                         ::testing::Combine(::testing::ValuesIn(kFailures),
                                            ::testing::Values(Horizontal_flip, rotation_90)),
                         [](const auto& param) {
                           // Test names must be unique within the suite. Any transform but
                           // rotation_90 gets "_Horizontal", so adding another one to the values
                           // above needs a suffix of its own here.
                           return std::string(
                                      gdi::testing::CallName(std::get<0>(param.param).failing)) +
                                  (std::get<1>(param.param) == rotation_90 ? "_Quarter90"
                                                                           : "_Horizontal");
                         });

class Failures : public LeakChecked<::testing::Test> {};

TEST_F(Failures, SuccessReleasesInOrderAfterDrawing) {
  struct Expected {
    rotation trans;
    const char* calls;
  };
  constexpr const char* kSetUp =
      "CreateCompatibleDC(in)=mem CreateCompatibleBitmap(in)=bmp SelectObject(mem,bmp)=prev ";
  // The previous object goes back first, because GDI does not want a bitmap deleted while it is
  // still selected into a DC.
  constexpr const char* kRelease = " SelectObject(mem,prev)=bmp DeleteObject(bmp) DeleteDC(mem)";
  // Mirrors onto another surface still fill the memory copy, but then stretch straight from the
  // source; a quarter turn copies the turned picture out of memory.
  const Expected kExpected[] = {
      {Horizontal_flip, "TurnBlt(mem,in) StretchBlt(dst,in)"},
      {rotation_180, "TurnBlt(mem,in) StretchBlt(dst,in)"},
      {rotation_90, "TurnBlt(mem,in) BitBlt(dst,mem)"},
  };
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(e.trans);
    TestSurface source(3, 3);
    TestSurface other(3, 3);
    RecordingListener listener;
    // The destination has to differ from the source here: a mirror onto its own source ends in a
    // BitBlt from memory instead of the StretchBlt expected above.
    listener.onSize = [&](int16_t&, int16_t&, int32_t& newDc) { newDc = other.dc(); };
    clsTrans trans(&listener);
    gdi::testing::StartCallLog();
    EXPECT_EQ(trans.TransImage(source.dc(), 3, 2, e.trans), rt::kTrue);
    EXPECT_EQ(
        DescribeCalls(gdi::testing::StopCallLog(), {{source.dc(), "in"}, {other.dc(), "dst"}}),
        kSetUp + std::string(e.calls) + kRelease);
  }
}

TEST_F(Failures, UnknownTransformIsReportedAndTouchesNothing) {
  // The transforms have the values 0 to 4, so 5 and -1 are the nearest values outside on either
  // side, and the two limits are the farthest.
  for (int32_t value : {5, 6, -1, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(value);
    TestSurface source(3, 3);
    Paint(source.dc(), "abc|def|ghi");
    TestSurface other(3, 3);
    RecordingListener listener;
    clsTrans trans(&listener);
    // Set to a non-zero handle so the last check can tell that the refused call leaves FinalDC
    // alone, where a valid quarter turn would first clear it.
    trans.FinalDC = other.dc();
    gdi::testing::StartCallLog();
    EXPECT_EQ(trans.TransImage(source.dc(), 3, 2, static_cast<rotation>(value)), rt::kFalse);
    EXPECT_TRUE(gdi::testing::StopCallLog().empty());
    EXPECT_EQ(listener.errors, std::vector<std::string>{"Unknown transform"});
    EXPECT_TRUE(listener.sizes.empty());
    EXPECT_EQ(Read(source.dc(), 3, 3), "abc|def|ghi");
    EXPECT_EQ(trans.FinalDC, other.dc());
  }
}

TEST_F(Failures, ThrowingSizeImageReleasesEverythingThenPropagates) {
  for (rotation r : kAll) {
    SCOPED_TRACE(r);
    TestSurface source(3, 3);
    Paint(source.dc(), "abc|def|ghi");
    const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
    RecordingListener listener;
    // Names the source before throwing, so an engine that went on to draw would spoil the picture
    // that is read back below.
    listener.onSize = [&](int16_t&, int16_t&, int32_t& newDc) {
      newDc = source.dc();
      throw rt::Error(rt::err::kInvalidCall);
    };
    clsTrans trans(&listener);
    gdi::testing::StartCallLog();
    try {
      trans.TransImage(source.dc(), 3, 2, r);
      ADD_FAILURE() << "the listener's error was swallowed";
    } catch (const rt::Error& e) {
      EXPECT_EQ(e.number(), rt::err::kInvalidCall);
      // Checked inside the handler: by the time the error reaches the caller the engine must
      // already have let go of its objects.
      EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
    }
    const std::string calls = DescribeCalls(gdi::testing::StopCallLog(), {{source.dc(), "in"}});
    const std::string tail = " SelectObject(mem,prev)=bmp DeleteObject(bmp) DeleteDC(mem)";
    // Without this guard a shorter log would make the unsigned subtraction below wrap round, and
    // substr would throw instead of giving a readable failure.
    ASSERT_GE(calls.size(), tail.size());
    EXPECT_EQ(calls.substr(calls.size() - tail.size()), tail) << calls;
    EXPECT_EQ(calls.find("StretchBlt"), std::string::npos) << "drew after the listener threw";
    EXPECT_EQ(Read(source.dc(), 3, 3), "abc|def|ghi");
  }
}

TEST_F(Failures, ThrowingClassErrorStillReleases) {
  // CreateCompatibleDC is left out because at that point the engine holds nothing to release. The
  // body counts no objects itself and leaves that to the LeakChecked base.
  for (Call failing : {Call::CreateCompatibleBitmap, Call::SelectObject}) {
    TestSurface source(3, 3);
    RecordingListener listener;
    listener.onError = [](std::string&) { throw std::runtime_error("listener failed"); };
    clsTrans trans(&listener);
    gdi::testing::FailNext(failing);
    EXPECT_THROW(trans.TransImage(source.dc(), 3, 2, rotation_90), std::runtime_error);
    // One entry means the event was raised once and not again while the exception was on its way
    // out.
    EXPECT_EQ(listener.liveAtError.size(), 1u);
  }
}

TEST_F(Failures, FailedRestoringSelectionLeaksNothing) {
  // What the failed restore hands back (0) still goes to DeleteObject; the
  // surface lets go of the work bitmap when it is deleted, and the bitmap is
  // deleted after it. The same whether the call ends normally or the
  // listener throws.
  constexpr const char* kTail =
      " SelectObject(mem,prev)=0 DeleteObject(0) DeleteDC(mem) DeleteObject(bmp)";
  for (const bool listenerThrows : {false, true}) {
    for (rotation r : {Horizontal_flip, rotation_90}) {
      SCOPED_TRACE(::testing::Message() << r << (listenerThrows ? " throwing" : ""));
      TestSurface source(3, 3);
      const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
      RecordingListener listener;
      // When the hook stays unset, newDc keeps its 0 and the result is drawn onto the source.
      if (listenerThrows) {
        listener.onSize = [](int16_t&, int16_t&, int32_t&) {
          throw rt::Error(rt::err::kInvalidCall);
        };
      }
      clsTrans trans(&listener);
      // The selection of the work bitmap succeeds; the one that puts the
      // previous object back fails.
      gdi::testing::FailNext(Call::SelectObject, 1);
      gdi::testing::StartCallLog();
      if (listenerThrows) {
        EXPECT_THROW(trans.TransImage(source.dc(), 3, 2, r), rt::Error);
      } else {
        // A failed restore is not reported to the caller: the picture has been drawn by then, so
        // the call still counts as a success.
        EXPECT_EQ(trans.TransImage(source.dc(), 3, 2, r), rt::kTrue);
      }
      const std::string calls = DescribeCalls(gdi::testing::StopCallLog(), {{source.dc(), "in"}});
      const std::string tail = kTail;
      ASSERT_GE(calls.size(), tail.size());
      EXPECT_EQ(calls.substr(calls.size() - tail.size()), tail) << calls;
      EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
    }
  }
}

}  // namespace
}  // namespace lienzo::testing
