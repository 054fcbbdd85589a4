// CopyBitmap's release order: on every way out (a copy, each failing call, an
// overflow) the replaced objects go back into both work surfaces before
// anything is deleted, the new bitmap goes before the source surface is
// emptied, the surfaces go source first, and the palette used goes last.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "imaging/modCopyBitmap.h"
#include "platform/core/error.h"
#include "platform/gdi/owners.h"
#include "tests/imaging/imaging_fixture.h"

namespace lienzo::testing {
namespace {

using gdi::testing::Call;
using gdi::testing::CallRecord;

// The selections and deletions of a log, e.g. "Select(s,src)=old1 DeleteDC(s)".
// The surfaces are named "s" and "d" in the order they are made, the bitmap
// made "new", a halftone palette "pal", and what selections hand back "old1",
// "old2", ... as they first appear.
std::string Releases(const std::vector<CallRecord>& log, std::map<int32_t, std::string> known) {
  // A failed call or an absent object reads as "0", as in "Select(d,new)=0". Having 0 known from
  // the start also keeps a failed selection from using up an "old" number.
  known[0] = "0";
  int32_t surfaces = 0;
  int32_t olds = 0;
  // The first name given to a handle stays, so an object seeded by the caller keeps its name
  // however often it appears.
  auto learn = [&](int32_t handle, const std::string& as) {
    if (handle != 0 && known.find(handle) == known.end()) known[handle] = as;
  };
  // A handle with no known origin prints as "?", which shows up as a plain difference in the
  // compared text.
  auto name = [&](int32_t handle) {
    auto it = known.find(handle);
    return it != known.end() ? it->second : std::string("?");
  };
  std::string out;
  auto add = [&](const std::string& text) { out += (out.empty() ? "" : " ") + text; };
  for (const CallRecord& r : log) {
    switch (r.call) {
      case Call::CreateCompatibleDC:
        // The count advances even when the creation fails. With the first surface refused, its 0
        // is not learned and the second surface is still "d", which gives "Select(0,src)=0
        // DeleteDC(d)".
        learn(r.result, surfaces++ == 0 ? "s" : "d");
        break;
      // Whichever of the three calls makes the copy, the log reads the same, so one expected text
      // fits section, screen and mono copies.
      case Call::CreateDIBSection:
      case Call::CreateCompatibleBitmap:
      case Call::CreateBitmap:
        learn(r.result, "new");
        break;
      case Call::CreateHalftonePalette:
        learn(r.result, "pal");
        break;
      case Call::SelectObject:
        // The number rises only for a handle not met before. Both surfaces hand back the same
        // initial bitmap, so it is "old1" twice, and the palette that the copy's surface held
        // first becomes "old2".
        if (known.find(r.result) == known.end()) learn(r.result, "old" + std::to_string(++olds));
        add("Select(" + name(r.arg0) + "," + name(r.arg1) + ")=" + name(r.result));
        break;
      case Call::DeleteObject:
      case Call::DeleteDC:
        add(std::string(gdi::testing::CallName(r.call)) + "(" + name(r.arg0) + ")");
        break;
      default:
        break;
    }
  }
  return out;
}

enum class Source { Screen, Section24, Mono };

// One call of CopyBitmap on a 6 x 4 source with the height fixed at 4, and all that it must leave
// behind. A width of 3 therefore takes the scaling path.
struct ReleaseCase {
  const char* name;
  Source source;
  int32_t kind, width, depth, options;
  bool callerPalette;  // hPalette holds a palette of 16 entries on entry
  Call failing;        // with `skip`; Call::DestroyIcon: nothing fails
  int32_t skip;
  int32_t error;  // the rt::Error the call ends with, 0 for none
  bool made;
  // This describes the value left in the argument, not whether the palette still lives: after
  // option 4 it is still "caller" although that palette has been deleted.
  const char* paletteAfter;  // "0", "caller" or "pal"
  const char* calls;
};

constexpr Call kNone = Call::DestroyIcon;  // never made by CopyBitmap

// With SelectObject failing, a skip of 0 hits the source, 1 the new bitmap and 2 the palette; only
// the last still yields a copy. Option 2 drops the final DeleteObject(pal), and option 4 adds
// DeleteObject(caller). In the overflow rows 300,000,000 pixels of 8 bits make 2,400,000,000,
// above the 32-bit limit of 2,147,483,647, and INT32_MIN has no positive counterpart. A palette
// made before such an error is deleted even when option 2 asked for it.
constexpr ReleaseCase kCases[] = {
    {"ScreenCopyWithPalette", Source::Screen, 1, 3, 8, 0, false, kNone, 0, 0, true, "0",
     "Select(s,src)=old1 Select(d,new)=old1 Select(d,pal)=old2 Select(d,old2)=pal "
     "Select(d,old1)=new Select(s,old1)=src DeleteDC(s) DeleteDC(d) DeleteObject(pal)"},
    {"PaletteHandedBack", Source::Screen, 1, 3, 8, 2, false, kNone, 0, 0, true, "pal",
     "Select(s,src)=old1 Select(d,new)=old1 Select(d,pal)=old2 Select(d,old2)=pal "
     "Select(d,old1)=new Select(s,old1)=src DeleteDC(s) DeleteDC(d)"},
    {"CallerPaletteKept", Source::Screen, 1, 3, 8, 0, true, kNone, 0, 0, true, "caller",
     "Select(s,src)=old1 Select(d,new)=old1 Select(d,caller)=old2 Select(d,old2)=caller "
     "Select(d,old1)=new Select(s,old1)=src DeleteDC(s) DeleteDC(d)"},
    {"CallerPaletteReleased", Source::Screen, 1, 3, 8, 4, true, kNone, 0, 0, true, "caller",
     "Select(s,src)=old1 Select(d,new)=old1 Select(d,caller)=old2 Select(d,old2)=caller "
     "Select(d,old1)=new Select(s,old1)=src DeleteDC(s) DeleteDC(d) DeleteObject(caller)"},
    {"SectionNoPalette", Source::Section24, 0, 3, 0, 0, false, kNone, 0, 0, true, "0",
     "Select(s,src)=old1 Select(d,new)=old1 Select(d,old1)=new Select(s,old1)=src DeleteDC(s) "
     "DeleteDC(d)"},
    {"FailedStretch", Source::Section24, 0, 3, 8, 0, false, Call::StretchBlt, 0, 0, false, "0",
     "Select(s,src)=old1 Select(d,new)=old1 Select(d,old1)=new DeleteObject(new) "
     "Select(s,old1)=src DeleteDC(s) DeleteDC(d) DeleteObject(pal)"},
    {"FailedSelectionOfTheCopy", Source::Screen, 1, 3, 8, 0, false, Call::SelectObject, 1, 0, false,
     "0",
     "Select(s,src)=old1 Select(d,new)=0 DeleteObject(new) Select(s,old1)=src DeleteDC(s) "
     "DeleteDC(d) DeleteObject(pal)"},
    {"FailedSelectionOfThePalette", Source::Screen, 1, 3, 8, 2, false, Call::SelectObject, 2, 0,
     true, "pal",
     "Select(s,src)=old1 Select(d,new)=old1 Select(d,pal)=0 Select(d,old1)=new "
     "Select(s,old1)=src DeleteDC(s) DeleteDC(d)"},
    {"FailedSelectionOfTheSource", Source::Screen, 1, 3, 8, 0, false, Call::SelectObject, 0, 0,
     false, "0", "Select(s,src)=0 DeleteDC(s) DeleteDC(d)"},
    {"NoSourceSurface", Source::Screen, 1, 3, 8, 0, false, Call::CreateCompatibleDC, 0, 0, false,
     "0", "Select(0,src)=0 DeleteDC(d)"},
    {"NoCopyMade", Source::Mono, 1, 3, 0, 0, false, Call::CreateBitmap, 0, 0, false, "0",
     "Select(s,src)=old1 Select(s,old1)=src DeleteDC(s) DeleteDC(d) DeleteObject(pal)"},
    {"OverflowInTheSize", Source::Screen, 0, INT32_MIN, 8, 0, false, kNone, 0, 6, false, "0",
     "Select(s,src)=old1 Select(s,old1)=src DeleteDC(s) DeleteDC(d)"},
    {"OverflowWithMadePalette", Source::Screen, 2, 300'000'000, 8, 2, false, kNone, 0, 6, false,
     "0", "Select(s,src)=old1 Select(s,old1)=src DeleteDC(s) DeleteDC(d) DeleteObject(pal)"},
    {"OverflowWithCallerPalette", Source::Screen, 2, 300'000'000, 8, 0, true, kNone, 0, 6, false,
     "caller", "Select(s,src)=old1 Select(s,old1)=src DeleteDC(s) DeleteDC(d)"},
};

// NoLeakTest is already a gtest fixture, so the parameter comes in through WithParamInterface
// rather than TestWithParam.
class CopyRelease : public NoLeakTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(CopyRelease, GivesEverythingBackInOrder) {
  const ReleaseCase& c = GetParam();
  gdi::UniqueBitmap src(c.source == Source::Screen      ? ScreenBitmap(6, 4)
                        : c.source == Source::Section24 ? Section(6, 4, 24)
                                                        : MonoBitmap(6, 4));
  ASSERT_TRUE(src);
  // The bitmap owner also serves for a palette here; without a caller's palette it holds 0 and
  // tests false.
  gdi::UniqueBitmap caller(c.callerPalette ? MakePalette(Entries(16)) : 0);
  int32_t palette = caller.get();
  // Armed only after the source and the palette exist, so that the skip counts calls made by
  // CopyBitmap and not those of the setup.
  if (c.failing != kNone) gdi::testing::FailNext(c.failing, c.skip);
  gdi::testing::StartCallLog();
  int32_t error = 0;
  gdi::UniqueBitmap copy;
  try {
    // The palette variable goes in by reference and may hold another handle afterwards, which is
    // why the owner keeps the original separately.
    copy.reset(
        CopyBitmap(src.get(), c.kind, c.width, 4, c.depth, gdi::HALFTONE, palette, c.options));
  } catch (const rt::Error& e) {
    error = e.number();
  }
  // The log is closed before anything else runs, as the checks and clean-up below make GDI calls
  // of their own.
  const std::vector<CallRecord> log = gdi::testing::StopCallLog();
  gdi::testing::ClearFailures();

  // These two were created before the log began, so no creation record could name them.
  std::map<int32_t, std::string> known{{src.get(), "src"}};
  if (caller) known[caller.get()] = "caller";
  EXPECT_EQ(Releases(log, known), c.calls);
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(static_cast<bool>(copy), c.made);
  // Zero is tested first because the caller's handle is also 0 when there is none. A value that is
  // neither must be the palette the call made.
  const std::string after = palette == 0 ? "0" : palette == caller.get() ? "caller" : "pal";
  EXPECT_EQ(after, c.paletteAfter);
  // A palette handed back belongs to the test from then on and would be left over if not deleted
  // here.
  if (after == "pal") gdi::DeleteObject(palette);
  // The owner must let go of a palette that the call already deleted, or its destructor would
  // delete the handle a second time.
  if (caller && gdi::GetObjectType(caller.get()) != gdi::OBJ_PAL) {
    (void)caller.release();  // the call released it, as option 4 asks
    gdi::testing::ResetBadLookups();
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, CopyRelease, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace lienzo::testing
