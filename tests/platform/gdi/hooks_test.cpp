// Fault injection and the call log: a chosen call fails without effect, and
// the log shows the calls made, in order, with their handles and results.
#include <algorithm>
#include <string>
#include <vector>

#include "gdi_test_support.h"

namespace lienzo::gdi::test {
namespace {

using testing::Call;
using testing::CallRecord;

// Each test either arms a failure with FailNext and then checks results, live counts and
// selections to show the failed call changed nothing, or brackets calls with StartCallLog and
// StopCallLog and compares the records. Armed failures, the log and the refused-handle counts are
// held by the testing layer, not by the fixture, so a test uses up or clears what it arms and
// resets the counts after touching dead handles on purpose.
class HooksTest : public GdiTest {};

TEST_F(HooksTest, EveryListedCallHasItsOwnNameAndFaultSlot) {
  std::vector<std::string> names;
  for (int i = 0; i < testing::kCallCount; ++i) {
    const std::string name = testing::CallName(static_cast<Call>(i));
    // Names must be present and distinct because the log test below compares calls by name: two
    // calls sharing one would pass for each other.
    EXPECT_NE(name, "?") << i;
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
    names.push_back(name);
  }
}

TEST_F(HooksTest, EachArmedCallFailsOnceWithoutEffect) {
  struct Case {
    Call call;
    // A plain function pointer, so the lambdas can't capture and each builds its own arguments.
    bool (*run)();  // true when the call failed
  };
  const Case cases[] = {
      {Call::CreateCompatibleDC, [] { return CreateCompatibleDC(0) == 0; }},
      {Call::CreateCompatibleBitmap, [] { return CreateCompatibleBitmap(0, 2, 2) == 0; }},
      {Call::CreateBitmap, [] { return CreateBitmap(2, 2, 1, 1, nullptr) == 0; }},
      {Call::CreateDIBSection,
       [] {
         BITMAPINFO info = SectionInfo(2, 2, 32);
         return CreateDIBSection(0, &info, DIB_RGB_COLORS, nullptr, 0, 0) == 0;
       }},
      {Call::CreateHalftonePalette, [] { return CreateHalftonePalette(0) == 0; }},
      {Call::GetDC, [] { return GetDC(GetDesktopWindow()) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::CallName(c.call));
    testing::FailNext(c.call);
    EXPECT_TRUE(c.run());
    EXPECT_EQ(testing::LiveObjectsTotal(), 0);
    // GetDC borrows the screen instead of making an object, so a leak from it would show here and
    // not in the total above.
    EXPECT_EQ(testing::ScreenBorrows(), 0);
  }
  // Disarmed after one failure: the next call works (and is released again).
  const HDC dc = CreateCompatibleDC(0);
  EXPECT_NE(dc, 0);
  DeleteDC(dc);
}

TEST_F(HooksTest, SkipLetsEarlierCallsThroughAndFailuresLeaveObjectsIntact) {
  Canvas c = Canvas::Screen(2, 2);
  const HBITMAP spare = CreateCompatibleBitmap(0, 2, 2);
  const HDC other = CreateCompatibleDC(0);
  // The 1 lets one SelectObject through: of the three that follow, the first works, the second
  // fails and the third works again.
  testing::FailNext(Call::SelectObject, 1);
  const HGDIOBJ stock = SelectObject(other, spare);  // let through
  EXPECT_NE(stock, 0);
  EXPECT_EQ(SelectObject(other, stock), 0);  // fails: spare stays selected
  EXPECT_EQ(GetSelectedBitmap(other), spare);
  // The spare bitmap must be out of the surface from here on, since a selected object can't be
  // deleted and the final DeleteObject would fail.
  EXPECT_EQ(SelectObject(other, stock), spare);

  testing::FailNext(Call::DeleteObject);
  EXPECT_EQ(DeleteObject(spare), 0);
  BITMAP bm{};
  // GetObjectA returns the number of bytes it filled in, so 24 shows that the bitmap outlived the
  // refused delete.
  EXPECT_EQ(GetObjectA(spare, sizeof bm, &bm), 24);

  SetPixelV(c.dc(), 0, 0, RGB(5, 5, 5));
  testing::FailNext(Call::BitBlt);
  Canvas d = Canvas::Screen(2, 2);
  EXPECT_EQ(BitBlt(d.dc(), 0, 0, 2, 2, c.dc(), 0, 0, SRCCOPY), 0);
  // The source pixel is RGB(5, 5, 5), so a 0 here means nothing was copied.
  EXPECT_EQ(GetPixel(d.dc(), 0, 0), 0u);
  testing::FailNext(Call::DeleteDC);
  EXPECT_EQ(DeleteDC(other), 0);
  EXPECT_EQ(GetObjectType(other), OBJ_MEMDC);

  // ClearFailures disarms everything.
  testing::FailNext(Call::DeleteObject);
  testing::ClearFailures();
  EXPECT_EQ(DeleteObject(spare), 1);
  EXPECT_EQ(DeleteDC(other), 1);
}

TEST_F(HooksTest, CallLogRecordsCallsInOrderButNotPixels) {
  testing::StartCallLog();
  const HDC dc = CreateCompatibleDC(0);
  const HBITMAP bmp = CreateCompatibleBitmap(dc, 2, 2);
  const HGDIOBJ old = SelectObject(dc, bmp);
  SetPixelV(dc, 0, 0, RGB(1, 2, 3));
  GetPixel(dc, 0, 0);
  testing::FailNext(Call::StretchBlt);
  StretchBlt(dc, 0, 0, 2, 2, dc, 0, 0, 1, 1, SRCCOPY);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  const std::vector<CallRecord> log = testing::StopCallLog();

  // Nine calls were made but seven records are expected: SetPixelV and GetPixel are left out,
  // while the failed StretchBlt is logged with result 0.
  const std::vector<CallRecord> want = {
      {Call::CreateCompatibleDC, 0, 0, dc}, {Call::CreateCompatibleBitmap, dc, 0, bmp},
      {Call::SelectObject, dc, bmp, old},   {Call::StretchBlt, dc, dc, 0},
      {Call::SelectObject, dc, old, bmp},   {Call::DeleteObject, bmp, 0, 1},
      {Call::DeleteDC, dc, 0, 1},
  };
  ASSERT_EQ(log.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(testing::CallName(log[i].call), testing::CallName(want[i].call));
    EXPECT_EQ(log[i].arg0, want[i].arg0);
    EXPECT_EQ(log[i].arg1, want[i].arg1);
    EXPECT_EQ(log[i].result, want[i].result);
  }
  // Off again: nothing more is recorded.
  DeleteDC(dc);
  EXPECT_TRUE(testing::StopCallLog().empty());
  // The released handles above were refused on purpose.
  testing::ResetBadLookups();
}

}  // namespace
}  // namespace lienzo::gdi::test
