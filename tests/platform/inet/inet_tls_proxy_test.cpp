// https with certificate checks that cannot be turned off, and property 14
// (AccessType) choosing between the proxy variables, no proxy and a named one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/inet/inet_ctrl.h"
#include "tests/platform/inet/inet_test_util.h"
#include "tests/support/certificate.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace lienzo::inet::testing {
namespace {

using lienzo::testing::MakeCertificate;
using lienzo::testing::TempDir;
using lienzo::testing::TestServer;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(InetTls, CertificatesAreAlwaysChecked) {
  lienzo::testing::KeepLoopbackOffProxies();
  TempDir dir;
  // Both pairs are made up front; without them no case can run, so the test is skipped and not
  // failed.
  if (!MakeCertificate(dir, "good", "IP:127.0.0.1,DNS:localhost") ||
      !MakeCertificate(dir, "other", "DNS:example.org")) {
    GTEST_SKIP() << "openssl is not available to make a test certificate";
  }
  // The middle case shows that the same certificate works once its authority is known. The last
  // one is trusted but names only example.org, so the name check alone has to reject it.
  struct Case {
    const char* what;
    const char* cert;   // the server's
    const char* trust;  // what the component trusts; empty: the system's
    int16_t state;
    // ResponseCode holds the HTTP status after a completed request and 60 after a failed
    // certificate check.
    int32_t code;
  } cases[] = {
      {"unknown authority", "good", "", state::kFailed, 60},
      {"trusted and matching", "good", "good", state::kCompleted, 200},
      {"trusted but for another name", "other", "other", state::kFailed, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestServer server = TestServer::Fault(dir.File(std::string(c.cert) + ".pem"),
                                          dir.File(std::string(c.cert) + ".key"));
    InetCtrl ctrl;
    StateLog log;
    log.Attach(ctrl);
    // Must come before the request starts. With no file named, the system's authorities stay in
    // force and do not know the test certificate.
    if (*c.trust) ctrl.SetCertificateAuthorities(dir.File(std::string(c.trust) + ".pem"));
    ExecuteGet(ctrl, server.HttpsUrl("/bytes?size=100"));
    ASSERT_TRUE(PumpUntilEnded(log));
    EXPECT_EQ(log.Last(), c.state) << ctrl.ResponseInfo();
    EXPECT_EQ(ctrl.ResponseCode(), c.code) << ctrl.ResponseInfo();
    if (c.state == state::kCompleted) {
      EXPECT_EQ(ReadBody(ctrl), Pattern(0, 100));
    } else {
      // A failed request still has to leave a text that says why.
      EXPECT_FALSE(ctrl.ResponseInfo().empty());
    }
  }
}

// Sets (or, with nullptr, clears) an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is copied before the variable changes, since setenv may invalidate what getenv
  // returned. had_ tells a variable that was unset from one that was set to nothing.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Kept as a pointer and used again in the destructor, so the name must outlive the object;
  // string literals do.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(InetAccessType, ChoosesBetweenProxyVariablesDirectAndANamedProxy) {
  TempDir files;
  TestServer origin = TestServer::StaticFiles(files.path());
  TestServer proxy = TestServer::Fault();  // its echo shows a proxied request's absolute address
  const std::string target = origin.Url("/echo");

  // Either spelling could exempt the loopback address from the proxy, and then the first case
  // would go direct.
  ScopedEnv noProxy("no_proxy", nullptr);
  ScopedEnv noProxyUpper("NO_PROXY", nullptr);
  // The temporary string lives until the constructor returns, and setenv makes its own copy.
  ScopedEnv httpProxy("http_proxy", proxy.Url("").c_str());

  struct Case {
    const char* what;
    int32_t accessType;
    const char* namedProxy;
    bool viaProxy;
  } cases[] = {
      {"0 follows http_proxy", 0, "", true},
      {"1 goes direct despite http_proxy", 1, "", false},
      {"2 uses the named proxy", 2, "named", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InetCtrl ctrl;
    StateLog log;
    log.Attach(ctrl);
    PutProperty(ctrl, dispid::kAccessType, rt::Variant(c.accessType));
    if (*c.namedProxy) {
      PutProperty(ctrl, dispid::kProxy, rt::Variant(proxy.Url("")));
    }
    PutProperty(ctrl, dispid::kURL, rt::Variant(target));
    // ExecuteGet would set AccessType back to 0 and undo the case, so the request is started by
    // hand.
    std::vector<rt::Variant> args{rt::Variant(rt::Missing{}), rt::Variant("GET")};
    ctrl.Invoke(dispid::kExecute, rt::InvokeKind::Method, args);
    ASSERT_TRUE(PumpUntilEnded(log));
    // A 404 is a completed request too, so this holds for the direct case as well.
    ASSERT_EQ(log.Last(), state::kCompleted) << ctrl.ResponseInfo();
    const std::string body = ReadBody(ctrl);
    if (c.viaProxy) {
      EXPECT_EQ(ctrl.ResponseCode(), 200);
      // A client sends a proxy the whole address and an origin server only the path, so finding
      // the full target here proves the detour.
      EXPECT_TRUE(Has(body, R"("path": ")" + target + "\"")) << body;
    } else {
      // The directory served is empty, so a 404 can only come from the origin and shows that the
      // proxy was passed by.
      EXPECT_EQ(ctrl.ResponseCode(), 404) << "the file server itself has no /echo";
    }
  }

  // AccessType 2 without a proxy is refused before anything starts.
  InetCtrl ctrl;
  PutProperty(ctrl, dispid::kAccessType, rt::Variant(int32_t{2}));
  EXPECT_EQ(ErrorOf([&] { ctrl.Execute(target); }), 5);
  EXPECT_FALSE(ctrl.StillExecuting());
}

}  // namespace
}  // namespace lienzo::inet::testing
