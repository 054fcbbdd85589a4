// The handle owners: each gives back what it holds exactly once (on
// destruction, reset or a move onto it), release() hands a handle over
// untouched, an empty owner makes no call, and a selection scope puts the
// replaced object back unless it was told to forget it.
#include "platform/gdi/owners.h"

#include <string>
#include <vector>

#include "gdi_test_support.h"

namespace lienzo::gdi::test {
namespace {

using testing::Call;
using testing::CallRecord;
using testing::ObjKind;

// What the typed tests need to know about each handle owner.
struct DcOwner {
  using Owner = UniqueDc;
  static constexpr ObjKind kKind = ObjKind::Surface;
  static constexpr Call kFree = Call::DeleteDC;
  static int32_t Make() { return CreateCompatibleDC(0); }
  static BOOL Free(int32_t h) { return DeleteDC(h); }
};
struct BitmapOwner {
  using Owner = UniqueBitmap;
  static constexpr ObjKind kKind = ObjKind::Bitmap;
  static constexpr Call kFree = Call::DeleteObject;
  static int32_t Make() { return CreateCompatibleBitmap(0, 2, 2); }
  static BOOL Free(int32_t h) { return DeleteObject(h); }
};
// DeleteObject frees palettes too: UniqueBitmap owns them the same way.
struct PaletteOwner {
  using Owner = UniqueBitmap;
  static constexpr ObjKind kKind = ObjKind::Palette;
  static constexpr Call kFree = Call::DeleteObject;
  static int32_t Make() { return CreateHalftonePalette(0); }
  static BOOL Free(int32_t h) { return DeleteObject(h); }
};

// The handles given back (freed) in a log.
std::vector<int32_t> Freed(const std::vector<CallRecord>& log, Call free) {
  std::vector<int32_t> out;
  for (const CallRecord& r : log) {
    if (r.call == free) out.push_back(r.arg0);
  }
  return out;
}

template <class T>
class HandleOwnerTest : public GdiTest {
 protected:
  static int32_t Live() { return testing::LiveObjects(T::kKind); }
};
using Owners = ::testing::Types<DcOwner, BitmapOwner, PaletteOwner>;
TYPED_TEST_SUITE(HandleOwnerTest, Owners);

TYPED_TEST(HandleOwnerTest, GivesBackOnceAtTheEndOfItsScope) {
  using T = TypeParam;
  const int32_t h = T::Make();
  ASSERT_NE(h, 0);
  ASSERT_EQ(this->Live(), 1);
  testing::StartCallLog();
  {
    typename T::Owner owner(h);
    EXPECT_EQ(owner.get(), h);
    EXPECT_TRUE(owner);
  }
  EXPECT_EQ(Freed(testing::StopCallLog(), T::kFree), std::vector<int32_t>{h});
  EXPECT_EQ(this->Live(), 0);
}

TYPED_TEST(HandleOwnerTest, EmptyOwnerMakesNoCall) {
  using T = TypeParam;
  testing::StartCallLog();
  {
    typename T::Owner empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), 0);
    empty.reset();
    typename T::Owner moved(std::move(empty));
    EXPECT_EQ(moved.release(), 0);
  }
  EXPECT_TRUE(testing::StopCallLog().empty());
}

TYPED_TEST(HandleOwnerTest, ReleaseHandsTheHandleOverUntouched) {
  using T = TypeParam;
  const int32_t h = T::Make();
  testing::StartCallLog();
  {
    typename T::Owner owner(h);
    EXPECT_EQ(owner.release(), h);
    EXPECT_FALSE(owner);
  }
  EXPECT_TRUE(testing::StopCallLog().empty());
  EXPECT_EQ(this->Live(), 1) << "release() must not free";
  EXPECT_EQ(T::Free(h), 1);
}

TYPED_TEST(HandleOwnerTest, ResetAndMovesFreeOnlyWhatIsReplaced) {
  using T = TypeParam;
  const int32_t a = T::Make();
  const int32_t b = T::Make();
  const int32_t c = T::Make();
  ASSERT_EQ(this->Live(), 3);
  testing::StartCallLog();
  {
    typename T::Owner first(a);
    first.reset(b);  // a goes, b is held
    EXPECT_EQ(first.get(), b);

    typename T::Owner second(std::move(first));  // b changes hands, nothing freed
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), b);

    typename T::Owner third(c);
    third = std::move(second);  // c goes, b is held by third
    EXPECT_EQ(third.get(), b);
    EXPECT_FALSE(second);

    auto& alias = third;
    third = std::move(alias);  // moving onto itself keeps the handle
    EXPECT_EQ(third.get(), b);
    EXPECT_EQ(this->Live(), 1);
  }
  EXPECT_EQ(Freed(testing::StopCallLog(), T::kFree), (std::vector<int32_t>{a, c, b}));
  EXPECT_EQ(this->Live(), 0);
}

class SelectionScopeTest : public GdiTest {};

TEST_F(SelectionScopeTest, RestoresWhatTheSelectionReplaced) {
  // One table of what can be selected into a new surface: a bitmap and a
  // palette each replace the surface's stock object, which must come back.
  struct Case {
    const char* what;
    HGDIOBJ (*make)();
  };
  const Case cases[] = {
      {"bitmap", [] { return CreateCompatibleBitmap(0, 3, 3); }},
      {"palette", [] { return CreateHalftonePalette(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UniqueDc dc(CreateCompatibleDC(0));
    UniqueBitmap object(c.make());
    const HBITMAP stockBitmap = GetSelectedBitmap(dc.get());
    testing::StartCallLog();
    HGDIOBJ replaced = 0;
    {
      SelectionScope scope(dc.get(), object.get());
      ASSERT_TRUE(scope);
      replaced = scope.get();
      EXPECT_EQ(scope.surface(), dc.get());
      EXPECT_EQ(DeleteObject(object.get()), 0) << "held while selected";
    }
    const std::vector<CallRecord> log = testing::StopCallLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.back().call, Call::SelectObject);
    EXPECT_EQ(log.back().arg1, replaced);
    EXPECT_EQ(log.back().result, object.get());
    EXPECT_EQ(GetSelectedBitmap(dc.get()), stockBitmap);
  }
}

TEST_F(SelectionScopeTest, FailedSelectionRestoresNothing) {
  UniqueDc dc(CreateCompatibleDC(0));
  UniqueBitmap bmp(CreateCompatibleBitmap(0, 2, 2));
  testing::FailNext(Call::SelectObject);
  testing::StartCallLog();
  {
    SelectionScope scope(dc.get(), bmp.get());
    EXPECT_FALSE(scope);
    EXPECT_EQ(scope.Restore(), 0);
  }
  // Only the failed selection itself; a surface of 0 is still asked.
  { SelectionScope none(0, bmp.get()); }
  const std::vector<CallRecord> log = testing::StopCallLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].result, 0);
  EXPECT_EQ(log[1].arg0, 0);
  EXPECT_EQ(log[1].result, 0);
  testing::ResetBadLookups();
}

TEST_F(SelectionScopeTest, RestoreNowHandsBackTheSelectedObjectOnce) {
  UniqueDc dc(CreateCompatibleDC(0));
  UniqueBitmap bmp(CreateCompatibleBitmap(0, 2, 2));
  testing::StartCallLog();
  {
    SelectionScope scope(dc.get(), bmp.get());
    EXPECT_EQ(scope.Restore(), bmp.get());
    EXPECT_FALSE(scope);
    EXPECT_EQ(scope.Restore(), 0);
  }
  EXPECT_EQ(testing::StopCallLog().size(), 2u) << "the selection and one restore";

  // A restoring call that fails hands back 0 and leaves the object selected.
  {
    SelectionScope scope(dc.get(), bmp.get());
    testing::FailNext(Call::SelectObject);
    EXPECT_EQ(scope.Restore(), 0);
  }
  EXPECT_EQ(GetSelectedBitmap(dc.get()), bmp.get());
  EXPECT_EQ(DeleteDC(dc.get()), 1);  // the surface lets go of it
  (void)dc.release();
}

TEST_F(SelectionScopeTest, ReleaseLeavesTheObjectSelected) {
  UniqueDc dc(CreateCompatibleDC(0));
  UniqueBitmap bmp(CreateCompatibleBitmap(0, 2, 2));
  HGDIOBJ previous = 0;
  {
    SelectionScope scope(dc.get(), bmp.get());
    previous = scope.release();
    EXPECT_FALSE(scope);
  }
  EXPECT_NE(previous, 0);
  EXPECT_EQ(GetSelectedBitmap(dc.get()), bmp.get());
  EXPECT_EQ(SelectObject(dc.get(), previous), bmp.get());
}

TEST_F(SelectionScopeTest, MovesCarryTheOneRestore) {
  UniqueDc a(CreateCompatibleDC(0));
  UniqueDc b(CreateCompatibleDC(0));
  UniqueBitmap first(CreateCompatibleBitmap(0, 2, 2));
  UniqueBitmap second(CreateCompatibleBitmap(0, 2, 2));
  const HBITMAP stock = GetSelectedBitmap(a.get());
  testing::StartCallLog();
  {
    SelectionScope outer;
    {
      SelectionScope inner(a.get(), first.get());
      outer = std::move(inner);  // nothing to restore in the empty target
      EXPECT_FALSE(inner);
    }
    EXPECT_EQ(GetSelectedBitmap(a.get()), first.get()) << "a moved-from scope restores nothing";
    SelectionScope other(b.get(), second.get());
    outer = std::move(other);  // a gets its stock bitmap back first
    EXPECT_EQ(GetSelectedBitmap(a.get()), stock);
    EXPECT_EQ(outer.surface(), b.get());
    SelectionScope moved(std::move(outer));
    EXPECT_FALSE(outer);
  }
  EXPECT_EQ(GetSelectedBitmap(b.get()), stock);
  EXPECT_EQ(testing::StopCallLog().size(), 4u) << "two selections, two restores";
}

TEST_F(SelectionScopeTest, DeclaredInOrderTheWorkIsReleasedInTheLayersOrder) {
  const int32_t liveBefore = testing::LiveObjectsTotal();
  testing::StartCallLog();
  HDC dcHandle = 0;
  HBITMAP bmpHandle = 0;
  HGDIOBJ previous = 0;
  {
    UniqueDc dc(CreateCompatibleDC(0));
    UniqueBitmap bmp(CreateCompatibleBitmap(0, 4, 4));
    SelectionScope selection(dc.get(), bmp.get());
    dcHandle = dc.get();
    bmpHandle = bmp.get();
    previous = selection.get();
    EXPECT_EQ(testing::LiveObjectsTotal(), liveBefore + 2);
  }
  const std::vector<CallRecord> log = testing::StopCallLog();
  ASSERT_EQ(log.size(), 6u);
  const CallRecord tail[] = {
      {Call::SelectObject, dcHandle, previous, bmpHandle},
      {Call::DeleteObject, bmpHandle, 0, 1},
      {Call::DeleteDC, dcHandle, 0, 1},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CallRecord& r = log[3 + i];
    EXPECT_EQ(r.call, tail[i].call);
    EXPECT_EQ(r.arg0, tail[i].arg0);
    EXPECT_EQ(r.arg1, tail[i].arg1);
    EXPECT_EQ(r.result, tail[i].result);
  }
  EXPECT_EQ(testing::LiveObjectsTotal(), liveBefore);
}

}  // namespace
}  // namespace lienzo::gdi::test
