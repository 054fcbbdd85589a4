/*
 * Turns a recorded call log into one space-separated line, walking it in order so that a handle
 * gets its name at the call that returns it and keeps it in later calls.
 */
#include "tests/transform/listener.h"

namespace lienzo::testing {

std::string DescribeCalls(const std::vector<gdi::testing::CallRecord>& log,
                          std::map<int32_t, std::string> known) {
  using gdi::testing::Call;
  // Set after the caller's names, so it replaces any entry for 0: a creation that returned 0 ends
  // in "=0".
  known[0] = "0";
  auto name = [&](int32_t handle) {
    auto it = known.find(handle);
    return it != known.end() ? it->second : std::string("?");
  };
  // The first name wins: after "SelectObject(mem,bmp)=prev", selecting back prints
  // "SelectObject(mem,prev)=bmp", not a second "prev".
  auto learn = [&](int32_t handle, const char* as) {
    if (handle != 0 && known.find(handle) == known.end()) known[handle] = as;
  };

  std::string out;
  for (const auto& r : log) {
    if (!out.empty()) out += ' ';
    out += gdi::testing::CallName(r.call);
    switch (r.call) {
      case Call::CreateCompatibleDC:
        learn(r.result, "mem");
        out += "(" + name(r.arg0) + ")=" + name(r.result);
        break;
      case Call::CreateCompatibleBitmap:
        learn(r.result, "bmp");
        out += "(" + name(r.arg0) + ")=" + name(r.result);
        break;
      case Call::SelectObject:
        learn(r.result, "prev");
        out += "(" + name(r.arg0) + "," + name(r.arg1) + ")=" + name(r.result);
        break;
      // No result is printed for copies, so a failed one reads like one that succeeded.
      case Call::BitBlt:
      case Call::StretchBlt:
      case Call::TurnBlt:
        out += "(" + name(r.arg0) + "," + name(r.arg1) + ")";
        break;
      default:
        out += "(" + name(r.arg0) + ")";
        break;
    }
  }
  return out;
}

}  // namespace lienzo::testing
