/*
 * Checks the boundary that turns whatever a dispatch target throws into an InvokeResult, so that
 * no exception reaches the caller. A scripted target offers one member for each way of ending, and
 * the tests compare the number, description, source and value that come back. Calls go in by
 * dispatch id or by name, where the name is first resolved by the target itself.
 */
#include "platform/runtime/automation/dispatch.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/core/error.h"

namespace lienzo::rt {
namespace {

// A target whose members each end in one way.
class Scripted : public Dispatch {
 public:
  // kUnknownId has no case in Invoke, so it takes the default branch there.
  enum Id : int32_t {
    kEcho = 1,
    kRunTimeError,
    kNoMemory,
    kStdException,
    kNonException,
    kErrorZero,
    kChangeThenFail,
    kUnknownId,
  };

  int32_t GetIdOfName(std::string_view name) const override {
    // Lets a test fail during the name lookup, before Invoke is reached.
    if (name == "Boom") throw std::logic_error("lookup fault");
    // Letter case is the target's concern: only these three spellings resolve here.
    if (name == "echo" || name == "ECHO" || name == "Echo") return kEcho;
    return DISPID_UNKNOWN;
  }

  Variant Invoke(int32_t dispid, InvokeKind, std::vector<Variant>& args) override {
    switch (dispid) {
      case kEcho:
        return Variant{args.at(0).toText() + "!"};
      case kRunTimeError:
        throw Error(53, "File not found", "Picture loader");
      case kNoMemory:
        throw std::bad_alloc();
      case kStdException:
        throw std::out_of_range("vector");
      case kNonException:
        // Not derived from std::exception, so only a catch-all handler can stop it.
        throw 42;
      case kErrorZero:
        // Zero means success in an InvokeResult, so an error carrying it must be given another
        // number.
        throw Error(0, "", "Somewhere");
      case kChangeThenFail:
        // Written before the error is raised, so the change is already in the caller's vector when
        // the call fails.
        args.at(0) = Variant{"changed"};
        Raise(err::kInvalidCall);
      default:
        Raise(err::kNoSuchMethod);
    }
  }
};

TEST(SafeInvoke, TurnsEveryFailureIntoNumberDescriptionAndSource) {
  struct Case {
    int32_t dispid;
    int32_t number;
    const char* description;
    const char* source;
  };
  // An Error keeps its own text and source. A standard exception has its message appended to
  // "Internal error", while 42 has none to add. Error(0, "", "Somewhere") becomes 5 with that
  // number's standard description, yet its source survives.
  const Case cases[] = {
      {Scripted::kRunTimeError, 53, "File not found", "Picture loader"},
      {Scripted::kNoMemory, 7, "Out of memory", "Lienzo"},
      {Scripted::kStdException, 51, "Internal error: vector", "Lienzo"},
      {Scripted::kNonException, 51, "Internal error", "Lienzo"},
      {Scripted::kErrorZero, 5, "Invalid procedure call or argument", "Somewhere"},
      {Scripted::kUnknownId, 438, "Object doesn't support this property or method", "Lienzo"},
  };
  Scripted target;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dispid);
    // Left empty because none of the members in the table reads its arguments.
    std::vector<Variant> args;
    const InvokeResult r = SafeInvoke(target, c.dispid, InvokeKind::Method, args);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.number, c.number);
    EXPECT_EQ(r.description, c.description);
    EXPECT_EQ(r.source, c.source);
    EXPECT_TRUE(r.value.isEmpty());
  }
}

TEST(SafeInvoke, SuccessCarriesTheValue) {
  Scripted target;
  std::vector<Variant> args{Variant{"hola"}};
  const InvokeResult r = SafeInvoke(target, Scripted::kEcho, InvokeKind::Method, args);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.value, Variant{"hola!"});
  EXPECT_TRUE(r.description.empty());
}

TEST(SafeInvoke, ByReferenceChangesReachTheCallerEvenOnFailure) {
  Scripted target;
  std::vector<Variant> args{Variant{"original"}};
  const InvokeResult r = SafeInvoke(target, Scripted::kChangeThenFail, InvokeKind::Method, args);
  EXPECT_EQ(r.number, 5);
  EXPECT_EQ(args.at(0), Variant{"changed"});
}

TEST(SafeInvokeByName, ResolvesNamesAndReportsUnknownOnes) {
  struct Case {
    const char* name;
    int32_t number;
  };
  // The empty name is simply unknown, giving 438 like "nope". "Boom" shows that a fault in the
  // lookup is contained in the same way as one in the call.
  const Case cases[] = {
      {"echo", 0}, {"ECHO", 0}, {"nope", 438}, {"", 438}, {"Boom", err::kInternal},
  };
  Scripted target;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Variant> args{Variant{"x"}};
    const InvokeResult r = SafeInvokeByName(target, c.name, InvokeKind::Method, args);
    EXPECT_EQ(r.number, c.number);
    if (c.number == 0) {
      EXPECT_EQ(r.value, Variant{"x!"});
    }
  }
}

}  // namespace
}  // namespace lienzo::rt
