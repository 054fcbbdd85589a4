// The drawing layer's test hooks of gdi_testing.h: fault injection, the call
// log and live counts. A test-only library: the shipped module links none of
// it, and the layer's calls reach it only through the pointers of
// call_hooks.h, which stay null without it.
#include "platform/gdi/gdi_testing.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/gdi/call_hooks.h"
#include "platform/gdi/handle_table.h"
#include "platform/gdi/objects.h"

namespace lienzo::gdi::detail {

namespace {

using testing::kCallCount;

struct HookState {
  // Per call: -1 when not armed, else the number of calls still to let through.
  std::array<int32_t, kCallCount> failAfter;
  std::vector<testing::CallRecord> log;
  HookState() { failAfter.fill(-1); }
};

// Built on first use, so the hooks can be armed from any static initialiser.
HookState& State() {
  static HookState state;
  return state;
}

bool ArmedFailure(testing::Call call);

// An entry of 0 still counts as armed, since it means the very next call fails. With every entry
// at -1 the hook goes back to null.
void RecomputeArmed() {
  bool armed = false;
  for (int32_t n : State().failAfter) armed = armed || n >= 0;
  g_callHooks.injectFailure = armed ? &ArmedFailure : nullptr;
}

// Counts down one call's entry and fails once. After FailNext(call, 2) the entry goes 2, 1, 0
// while two calls pass; the third finds 0, fails and sets it to -1. Calls of other kinds leave the
// entry alone.
bool ArmedFailure(testing::Call call) {
  const auto i = static_cast<size_t>(call);
  if (i >= State().failAfter.size()) return false;
  int32_t& n = State().failAfter[i];
  if (n < 0) return false;
  if (n > 0) {
    --n;
    return false;
  }
  // Disarm before recomputing: an entry left at 0 would keep the hook installed and fail every
  // later call of this kind.
  n = -1;
  RecomputeArmed();
  return true;
}

void RecordCall(testing::Call call, int32_t arg0, int32_t arg1, int32_t result) {
  State().log.push_back({call, arg0, arg1, result});
}

}  // namespace
}  // namespace lienzo::gdi::detail

namespace lienzo::gdi::testing {

using detail::Kind;
using detail::Table;

int32_t LiveObjects(ObjKind kind) {
  switch (kind) {
    case ObjKind::Surface:
      return Table().LiveCount(Kind::Surface) + Table().LiveCount(Kind::EnhMetaDC);
    case ObjKind::Bitmap:
      return Table().LiveCount(Kind::Bitmap);
    case ObjKind::Palette:
      return Table().LiveCount(Kind::Palette);
    case ObjKind::Metafile:
      return Table().LiveCount(Kind::Metafile);
    case ObjKind::EnhMetafile:
      return Table().LiveCount(Kind::EnhMetafile);
    case ObjKind::Icon:
      return Table().LiveCount(Kind::Icon);
  }
  return 0;
}

BadLookups CountBadLookups() {
  return {Table().StaleLookups(), Table().WrongKindLookups()};
}

void ResetBadLookups() {
  Table().ResetLookupCounts();
}

int32_t LiveObjectsTotal() {
  int32_t total = 0;
  // Starts at 1 to pass over Kind::None, which tags free slots.
  for (int k = 1; k < detail::kKindCount; ++k) total += Table().LiveCount(static_cast<Kind>(k));
  return total;
}

const char* CallName(Call call) {
  static constexpr const char* kNames[] = {
#define LIENZO_GDI_CALL_NAME(name) #name,
      LIENZO_GDI_CALLS(LIENZO_GDI_CALL_NAME)
#undef LIENZO_GDI_CALL_NAME
  };

  static_assert(std::size(kNames) == testing::kCallCount);
  const auto i = static_cast<size_t>(call);
  return i < std::size(kNames) ? kNames[i] : "?";
}

// Arming a call again replaces its earlier countdown; other calls keep theirs.
void FailNext(Call call, int32_t skip) {
  const auto i = static_cast<size_t>(call);
  if (i >= detail::State().failAfter.size()) return;
  // A negative skip becomes 0, because a stored negative would read as not armed.
  detail::State().failAfter[i] = skip < 0 ? 0 : skip;
  // No recount is needed here, as the entry just written is at least 0.
  detail::g_callHooks.injectFailure = &detail::ArmedFailure;
}

void ClearFailures() {
  detail::State().failAfter.fill(-1);
  detail::g_callHooks.injectFailure = nullptr;
}

// Drops records of an earlier log that was never stopped, then installs the hook.
void StartCallLog() {
  detail::State().log.clear();
  detail::g_callHooks.logCall = &detail::RecordCall;
}

// Moves the records out and leaves an empty log, so a second stop without a start returns nothing.
std::vector<CallRecord> StopCallLog() {
  detail::g_callHooks.logCall = nullptr;
  return std::exchange(detail::State().log, {});
}

void LimitTurnBlock(int32_t side) {
  detail::g_callHooks.turnBlockLimit = side < 0 ? 0 : side;
}

void StreamTurnsLargerThan(int64_t bytes) {
  detail::g_callHooks.turnStreamBytes = bytes < 0 ? 0 : bytes;
}

int32_t TurnBlockSide() {
  return detail::TurnBlockSide();
}

// Tries each limit and keeps the sides that result. Where the widest side is 4, limits 0 and 4
// both give 4, and the list is 4, 1.
std::vector<int32_t> TurnBlockSides() {
  std::vector<int32_t> sides;
  // Unlimited comes first so that the widest side leads the list.
  for (const int32_t limit : {0, 4, 1}) {
    LimitTurnBlock(limit);
    const int32_t side = TurnBlockSide();
    if (std::find(sides.begin(), sides.end(), side) == sides.end()) sides.push_back(side);
  }
  // The limit is global state, so one set before this call is not restored.
  LimitTurnBlock(0);
  return sides;
}

int32_t ScreenBorrows() {
  return detail::ScreenBorrowCount();
}

}  // namespace lienzo::gdi::testing
