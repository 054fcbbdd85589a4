// InetCtrl's dispatch table: ids and names, argument conversion, and which
// members are read-only.
#include <array>
#include <chrono>
#include <memory>

#include "platform/core/ascii.h"
#include "platform/core/error.h"
#include "platform/inet/inet_ctrl.h"
#include "platform/inet/inet_ctrl_impl.h"

namespace lienzo::inet {
namespace {

constexpr const char* kSource = "InetCtrl";
constexpr int32_t kMaxTimeoutSeconds = 86400;

struct Member {
  const char* name;
  int32_t id;
};

constexpr std::array<Member, 16> kMembers{{
    {"URL", dispid::kURL},
    {"AccessType", dispid::kAccessType},
    {"Execute", dispid::kExecute},
    {"GetChunk", dispid::kGetChunk},
    {"ResponseCode", dispid::kResponseCode},
    {"ResponseInfo", dispid::kResponseInfo},
    {"StillExecuting", dispid::kStillExecuting},
    {"ConnectTimeout", dispid::kConnectTimeout},
    {"ProgressTimeout", dispid::kProgressTimeout},
    {"Proxy", dispid::kProxy},
    {"Cancel", dispid::kCancel},
    {"LowSpeedLimit", dispid::kLowSpeedLimit},
    {"LowSpeedTime", dispid::kLowSpeedTime},
    {"MaxBodySize", dispid::kMaxBodySize},
    {"SpoolFolder", dispid::kSpoolFolder},
    {"StoreBody", dispid::kStoreBody},
}};

bool Omitted(const std::vector<rt::Variant>& args, size_t i) {
  return i >= args.size() || args[i].isMissing() || args[i].isEmpty();
}

// The value of a property put.
const rt::Variant& PutValue(const std::vector<rt::Variant>& args) {
  if (args.empty() || args.back().isMissing()) rt::Raise(rt::err::kArgNotOptional);
  return args.back();
}

int32_t TimeoutSeconds(const rt::Variant& v) {
  const int32_t s = v.toI4();
  if (s < 1 || s > kMaxTimeoutSeconds) {
    rt::Raise(rt::err::kInvalidPropertyValue,
              "A time-out is 1 to 86400 seconds, not " + std::to_string(s), kSource);
  }
  return s;
}

[[noreturn]] void ReadOnly() {
  rt::Raise(rt::err::kReadOnlyProperty, rt::DescribeError(rt::err::kReadOnlyProperty), kSource);
}
[[noreturn]] void NotAProperty() {
  rt::Raise(rt::err::kNoSuchMethod);
}

// The request body as bytes, taken over from the argument so a large upload
// is not copied.
std::string TakeBody(std::vector<rt::Variant>& args, size_t i) {
  if (Omitted(args, i)) return {};
  auto& storage = args[i].storage();
  if (auto* text = std::get_if<std::string>(&storage)) return std::move(*text);
  if (auto* bytes = std::get_if<rt::ByteArray>(&storage)) {
    return std::string(bytes->begin(), bytes->end());
  }
  return args[i].toText();
}

}  // namespace

int32_t InetCtrl::GetIdOfName(std::string_view name) const {
  for (const auto& m : kMembers) {
    if (rt::EqualsNoCase(name, m.name)) return m.id;
  }
  return rt::DISPID_UNKNOWN;
}

rt::Variant InetCtrl::Invoke(int32_t id, rt::InvokeKind kind, std::vector<rt::Variant>& args) {
  const bool put = kind == rt::InvokeKind::PropertyPut;
  Impl& self = *impl_;
  switch (id) {
    case dispid::kURL:
      if (put) {
        SetURL(PutValue(args).toText());
        return {};
      }
      return rt::Variant(URL());

    case dispid::kAccessType:
      if (put) {
        SetAccessType(PutValue(args).toI4());
        return {};
      }
      return rt::Variant(static_cast<int32_t>(GetAccessType()));

    case dispid::kExecute: {
      if (put) NotAProperty();
      std::optional<std::string> url;
      if (!Omitted(args, 0)) url = args[0].toText();
      const std::string operation = Omitted(args, 1) ? std::string("GET") : args[1].toText();
      const std::string headers = Omitted(args, 3) ? std::string() : args[3].toText();
      // Refuse before the body is taken, so a refused call leaves it with the caller.
      if (self.executing) {
        rt::Raise(rt::err::kStillExecuting, rt::DescribeError(rt::err::kStillExecuting), kSource);
      }
      std::string body = TakeBody(args, 2);
      std::unique_ptr<BodySource> none;
      try {
        self.Execute(std::move(url), operation, body, headers, none);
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

    case dispid::kGetChunk: {
      if (put) NotAProperty();
      if (Omitted(args, 0)) rt::Raise(rt::err::kArgNotOptional);
      const int32_t size = args[0].toI2();
      const int32_t dataKind = Omitted(args, 1) ? 0 : args[1].toI4();
      return self.reader.GetChunk(size, static_cast<ChunkKind>(dataKind));
    }

    case dispid::kResponseCode:
      if (put) ReadOnly();
      return rt::Variant(ResponseCode());

    case dispid::kResponseInfo:
      if (put) ReadOnly();
      return rt::Variant(ResponseInfo());

    case dispid::kStillExecuting:
      if (put) ReadOnly();
      return rt::Variant(StillExecuting());

    case dispid::kConnectTimeout:
      if (put) {
        SetConnectTimeout(std::chrono::seconds(TimeoutSeconds(PutValue(args))));
        return {};
      }
      return rt::Variant(static_cast<int32_t>(
          std::chrono::duration_cast<std::chrono::seconds>(self.settings.connectTimeout).count()));

    case dispid::kProgressTimeout:
      if (put) {
        SetProgressTimeout(std::chrono::seconds(TimeoutSeconds(PutValue(args))));
        return {};
      }
      return rt::Variant(static_cast<int32_t>(self.settings.progressTimeout.count()));

    case dispid::kProxy:
      if (put) {
        SetProxy(PutValue(args).toText());
        return {};
      }
      return rt::Variant(self.settings.proxy);

    case dispid::kCancel:
      if (put) NotAProperty();
      Cancel();
      return {};

    case dispid::kLowSpeedLimit:
      if (put) {
        SetLowSpeedLimit(PutValue(args).toI4());
        return {};
      }
      return rt::Variant(self.settings.lowSpeedLimit);

    case dispid::kLowSpeedTime:
      if (put) {
        SetLowSpeedTime(std::chrono::seconds(TimeoutSeconds(PutValue(args))));
        return {};
      }
      return rt::Variant(static_cast<int32_t>(self.settings.lowSpeedTime.count()));

    case dispid::kMaxBodySize:
      if (put) {
        SetMaxBodySize(PutValue(args).toI4());
        return {};
      }
      return rt::Variant(static_cast<int32_t>(self.settings.maxBodySize));

    case dispid::kSpoolFolder:
      if (put) {
        SetSpoolFolder(PutValue(args).toText());
        return {};
      }
      return rt::Variant(self.settings.spoolFolder);

    case dispid::kStoreBody:
      if (put || args.empty()) NotAProperty();
      return rt::Variant(StoreBody(args[0].toText()));

    default:
      rt::Raise(rt::err::kNoSuchMethod);
  }
}

}  // namespace lienzo::inet
