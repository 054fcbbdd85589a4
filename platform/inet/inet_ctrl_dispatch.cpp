// InetCtrl's dispatch table: ids and names, argument conversion, and which
// members are read-only.
#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ascii.h"
#include "platform/core/error.h"
#include "platform/inet/inet_ctrl.h"
#include "platform/inet/inet_ctrl_impl.h"

namespace lienzo::inet {

// What the table below needs beyond the C++ interface: the settings as they
// stand, and an Execute that hands a refused call's body back.
struct InetCtrlDispatch {
  static const TransferSettings& Settings(const InetCtrl& ctrl) { return ctrl.impl_->settings; }
  static void Execute(InetCtrl& ctrl, std::optional<std::string> url, std::string_view operation,
                      std::string& body, std::string_view headers) {
    std::unique_ptr<BodySource> none;
    ctrl.impl_->Execute(std::move(url), operation, body, headers, none);
  }
};

namespace {

// Passed as the error source where a raise here gives its own description; the raises with a bare
// error code go without it.
constexpr const char* kSource = "InetCtrl";
// One day, 24 * 60 * 60. It bounds all three time properties when they are put through Invoke.
constexpr int32_t kMaxTimeoutSeconds = 86400;

// A list that is too short, a Missing and an Empty all count as left out. The index test has to
// come first, as args[i] is read after it. An empty text is not left out: it goes on to
// CheckRequest, which takes "" as no address or as GET.
bool Omitted(const std::vector<rt::Variant>& args, size_t i) {
  return i >= args.size() || args[i].isMissing() || args[i].isEmpty();
}

// The value of a property put.
const rt::Variant& PutValue(const std::vector<rt::Variant>& args) {
  // The value put is the last argument. Only an empty list or a Missing is refused; an Empty goes
  // on to the caller's conversion.
  if (args.empty() || args.back().isMissing()) rt::Raise(rt::err::kArgNotOptional);
  return args.back();
}

// Raises error 380 outside the range: 1 and 86400 pass, 0 and 86401 do not. The upper bound is
// kept only here, since the setters for C++ callers check just that the time is positive.
int32_t TimeoutSeconds(const rt::Variant& v) {
  const int32_t s = v.toI4();
  if (s < 1 || s > kMaxTimeoutSeconds) {
    rt::Raise(rt::err::kInvalidPropertyValue,
              "A time-out is 1 to 86400 seconds, not " + std::to_string(s), kSource);
  }
  return s;
}

// Being noreturn, this and NotAProperty let a case in Invoke go straight on to its get or call
// without a return after them.
[[noreturn]] void ReadOnly() {
  rt::Raise(rt::err::kReadOnlyProperty, rt::DescribeError(rt::err::kReadOnlyProperty), kSource);
}
[[noreturn]] void NotAProperty() {
  rt::Raise(rt::err::kNoSuchMethod);
}

// The request body as bytes, taken over from the argument so a large upload
// is not copied.
std::string TakeBody(std::vector<rt::Variant>& args, size_t i) {
  // A body left out is an empty one, which GET and HEAD need: CheckRequest refuses any other for
  // them.
  if (Omitted(args, i)) return {};
  auto& storage = args[i].storage();
  // The argument still holds a string after the move, only without its text. Invoke relies on that
  // to tell a text argument, which it must restore or clear, from a byte array, which is copied
  // and so needs neither.
  if (auto* text = std::get_if<std::string>(&storage)) return std::move(*text);
  if (auto* bytes = std::get_if<rt::ByteArray>(&storage)) {
    return std::string(bytes->begin(), bytes->end());
  }
  return args[i].toText();
}

int32_t ConnectSeconds(const InetCtrl& ctrl) {
  return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                  InetCtrlDispatch::Settings(ctrl).connectTimeout)
                                  .count());
}

rt::Variant Execute(InetCtrl& ctrl, std::vector<rt::Variant>& args) {
  std::optional<std::string> url;
  if (!Omitted(args, 0)) url = args[0].toText();
  const std::string operation = Omitted(args, 1) ? std::string("GET") : args[1].toText();
  const std::string headers = Omitted(args, 3) ? std::string() : args[3].toText();
  // Refuse before the body is taken, so a refused call leaves it with the caller.
  if (ctrl.StillExecuting()) {
    rt::Raise(rt::err::kStillExecuting, rt::DescribeError(rt::err::kStillExecuting), kSource);
  }
  std::string body = TakeBody(args, 2);
  try {
    InetCtrlDispatch::Execute(ctrl, std::move(url), operation, body, headers);
  } catch (...) {
    // A refused request gives the body back untouched.
    if (args.size() > 2 && !body.empty() &&
        std::holds_alternative<std::string>(args[2].storage())) {
      args[2] = rt::Variant(std::move(body));
    }
    throw;
  }
  if (args.size() > 2 && std::holds_alternative<std::string>(args[2].storage())) {
    args[2] = rt::Variant();
  }
  return {};
}

rt::Variant GetChunk(InetCtrl& ctrl, std::vector<rt::Variant>& args) {
  if (Omitted(args, 0)) rt::Raise(rt::err::kArgNotOptional);
  const int32_t size = args[0].toI2();
  const int32_t dataKind = Omitted(args, 1) ? 0 : args[1].toI4();
  return ctrl.GetChunk(size, static_cast<ChunkKind>(dataKind));
}

// One published member: a method (`call`), or a property with its get and,
// unless it is read-only, its put.
struct Member {
  const char* name;
  int32_t id;
  rt::Variant (*call)(InetCtrl&, std::vector<rt::Variant>&);
  rt::Variant (*get)(InetCtrl&);
  void (*put)(InetCtrl&, const rt::Variant&);
};

constexpr std::array<Member, 16> kMembers{{
    {"URL", dispid::kURL, nullptr, [](InetCtrl& c) { return rt::Variant(c.URL()); },
     [](InetCtrl& c, const rt::Variant& v) { c.SetURL(v.toText()); }},
    {"AccessType", dispid::kAccessType, nullptr,
     [](InetCtrl& c) { return rt::Variant(static_cast<int32_t>(c.GetAccessType())); },
     [](InetCtrl& c, const rt::Variant& v) { c.SetAccessType(v.toI4()); }},
    {"Execute", dispid::kExecute, Execute, nullptr, nullptr},
    {"GetChunk", dispid::kGetChunk, GetChunk, nullptr, nullptr},
    {"ResponseCode", dispid::kResponseCode, nullptr,
     [](InetCtrl& c) { return rt::Variant(c.ResponseCode()); }, nullptr},
    {"ResponseInfo", dispid::kResponseInfo, nullptr,
     [](InetCtrl& c) { return rt::Variant(c.ResponseInfo()); }, nullptr},
    {"StillExecuting", dispid::kStillExecuting, nullptr,
     [](InetCtrl& c) { return rt::Variant(c.StillExecuting()); }, nullptr},
    {"ConnectTimeout", dispid::kConnectTimeout, nullptr,
     [](InetCtrl& c) { return rt::Variant(ConnectSeconds(c)); },
     [](InetCtrl& c, const rt::Variant& v) {
       c.SetConnectTimeout(std::chrono::seconds(TimeoutSeconds(v)));
     }},
    {"ProgressTimeout", dispid::kProgressTimeout, nullptr,
     [](InetCtrl& c) {
       return rt::Variant(
           static_cast<int32_t>(InetCtrlDispatch::Settings(c).progressTimeout.count()));
     },
     [](InetCtrl& c, const rt::Variant& v) {
       c.SetProgressTimeout(std::chrono::seconds(TimeoutSeconds(v)));
     }},
    {"Proxy", dispid::kProxy, nullptr,
     [](InetCtrl& c) { return rt::Variant(InetCtrlDispatch::Settings(c).proxy); },
     [](InetCtrl& c, const rt::Variant& v) { c.SetProxy(v.toText()); }},
    {"Cancel", dispid::kCancel,
     [](InetCtrl& c, std::vector<rt::Variant>&) {
       c.Cancel();
       return rt::Variant();
     },
     nullptr, nullptr},
    {"LowSpeedLimit", dispid::kLowSpeedLimit, nullptr,
     [](InetCtrl& c) { return rt::Variant(InetCtrlDispatch::Settings(c).lowSpeedLimit); },
     [](InetCtrl& c, const rt::Variant& v) { c.SetLowSpeedLimit(v.toI4()); }},
    {"LowSpeedTime", dispid::kLowSpeedTime, nullptr,
     [](InetCtrl& c) {
       return rt::Variant(static_cast<int32_t>(InetCtrlDispatch::Settings(c).lowSpeedTime.count()));
     },
     [](InetCtrl& c, const rt::Variant& v) {
       c.SetLowSpeedTime(std::chrono::seconds(TimeoutSeconds(v)));
     }},
    {"MaxBodySize", dispid::kMaxBodySize, nullptr,
     [](InetCtrl& c) {
       return rt::Variant(static_cast<int32_t>(InetCtrlDispatch::Settings(c).maxBodySize));
     },
     [](InetCtrl& c, const rt::Variant& v) { c.SetMaxBodySize(v.toI4()); }},
    {"SpoolFolder", dispid::kSpoolFolder, nullptr,
     [](InetCtrl& c) { return rt::Variant(InetCtrlDispatch::Settings(c).spoolFolder); },
     [](InetCtrl& c, const rt::Variant& v) { c.SetSpoolFolder(v.toText()); }},
    {"StoreBody", dispid::kStoreBody,
     [](InetCtrl& c, std::vector<rt::Variant>& args) {
       if (args.empty()) NotAProperty();
       return rt::Variant(c.StoreBody(args[0].toText()));
     },
     nullptr, nullptr},
}};

}  // namespace

// Matches without regard to case, in table order. An unknown name is no error here: it gives
// DISPID_UNKNOWN.
int32_t InetCtrl::GetIdOfName(std::string_view name) const {
  for (const auto& m : kMembers) {
    if (rt::EqualsNoCase(name, m.name)) return m.id;
  }
  return rt::DISPID_UNKNOWN;
}

rt::Variant InetCtrl::Invoke(int32_t id, rt::InvokeKind kind, std::vector<rt::Variant>& args) {
  const auto found =
      std::find_if(kMembers.begin(), kMembers.end(), [id](const Member& m) { return m.id == id; });
  if (found == kMembers.end()) rt::Raise(rt::err::kNoSuchMethod);
  const bool put = kind == rt::InvokeKind::PropertyPut;
  if (found->call) {
    if (put) NotAProperty();
    return found->call(*this, args);
  }
  if (!put) return found->get(*this);
  if (!found->put) ReadOnly();
  found->put(*this, PutValue(args));
  return {};
}

}  // namespace lienzo::inet
