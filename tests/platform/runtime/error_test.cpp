/*
 * Checks how errors are translated, numbered and worded. The parameterised test throws each kind
 * of exception, turns it into an Error inside the handler and compares number, description and
 * source. The remaining tests hold the errno mapping, the text of the listed error numbers and the
 * line written to stderr to fixed results.
 */
#include "platform/core/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace lienzo::rt {
namespace {

struct CaughtCase {
  const char* name;
  // Throws from inside the call, so a row can raise a run-time error, a standard exception or a
  // plain int alike.
  std::function<void()> raise;
  int32_t number;
  const char* description;
  const char* source;
};

class CaughtErrorTest : public ::testing::TestWithParam<CaughtCase> {};

// Every boundary (dispatch, notification handlers, the message loop) reports
// what it caught through this one translation.
TEST_P(CaughtErrorTest, ReportsNumberDescriptionAndSource) {
  const CaughtCase& c = GetParam();
  try {
    c.raise();
    // FAIL returns from the test body rather than throwing, so the handler below does not take it
    // for a caught exception.
    FAIL() << "nothing thrown";
  } catch (...) {
    // CaughtError is handed no exception, only a source name, so it has to be called while the
    // handler is still active. "Boundary" is expected back just for exceptions that carry no
    // source of their own.
    const Error e = CaughtError("Boundary");
    EXPECT_EQ(e.number(), c.number);
    EXPECT_EQ(e.description(), c.description);
    EXPECT_EQ(e.source(), c.source);
  }
}

// Number 0 would read as no error, so it is expected to become 5; its text is kept if there is
// one, else the text of 5 stands in. A std::exception becomes 51 with what() appended, except
// bad_alloc, which is 7.
const CaughtCase kCaught[] = {
    {"RunTimeError", [] { Raise(err::kFileNotFound, "File not found: x", "Loader"); }, 53,
     "File not found: x", "Loader"},
    {"NumberZeroWithText", [] { Raise(0, "half done", "Somewhere"); }, 5, "half done", "Somewhere"},
    {"NumberZeroWithoutText", [] { Raise(0, "", "Somewhere"); }, 5,
     "Invalid procedure call or argument", "Somewhere"},
    {"OutOfMemory", [] { throw std::bad_alloc(); }, 7, "Out of memory", "Boundary"},
    {"StandardException", [] { throw std::out_of_range("vector"); }, 51, "Internal error: vector",
     "Boundary"},
    {"AnythingElse", [] { throw 42; }, 51, "Internal error", "Boundary"},
};

// gtest builds the test names from these, so each row's name must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, CaughtErrorTest, ::testing::ValuesIn(kCaught),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ErrnoNumber, OneMappingForEveryReader) {
  struct Case {
    int errnum;
    int32_t number;
  };
  const Case cases[] = {
      {ENOENT, err::kFileNotFound}, {ENOTDIR, err::kFileNotFound}, {EACCES, err::kPathAccess},
      {EISDIR, err::kPathAccess},   {ELOOP, err::kPathAccess},     {ENAMETOOLONG, err::kPathAccess},
      {ENOSPC, err::kDeviceIo},     {EIO, err::kDeviceIo},         {ENOMEM, err::kOutOfMemory},
      {EBADF, err::kBadFileMode},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrnoNumber(c.errnum, err::kBadFileMode), c.number) << c.errnum;
}

TEST(DescribeError, EveryNumberOfTheCatalogueHasItsOwnText) {
  const int32_t numbers[] = {
      err::kInvalidCall,      err::kOverflow,       err::kOutOfMemory,
      err::kSubscript,        err::kTypeMismatch,   err::kInternal,
      err::kBadFileName,      err::kFileNotFound,   err::kBadFileMode,
      err::kDeviceIo,         err::kPathAccess,     err::kInvalidPropertyValue,
      err::kReadOnlyProperty, err::kObjectRequired, err::kCantCreateObject,
      err::kNoSuchMethod,     err::kArgNotOptional, err::kWrongArgumentCount,
      err::kInvalidPicture,   err::kStillExecuting};
  // Number 1 stands for one without an entry, and its general text is what the listed numbers must
  // differ from.
  const std::string unknown = DescribeError(1);
  EXPECT_EQ(unknown, "Application-defined or object-defined error");
  for (int32_t n : numbers) {
    EXPECT_NE(DescribeError(n), unknown) << n;
    EXPECT_EQ(Error(n).description(), DescribeError(n)) << n;
  }
}

TEST(WriteFailureLine, OneLineWithNumberDescriptionAndSource) {
  ::testing::internal::CaptureStderr();
  WriteFailureLine(Error(481, "Invalid picture: dl/temporal.jpg", "Lienzo.VivoraziziVudaza.x"));
  // Empty texts stay empty here: no description is looked up for 7, and the parentheses and "from
  // " are still written.
  WriteFailureLine(Error(7, "", ""));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "lienzo: unhandled error 481 (Invalid picture: dl/temporal.jpg) from "
            "Lienzo.VivoraziziVudaza.x\n"
            "lienzo: unhandled error 7 () from \n");
}

}  // namespace
}  // namespace lienzo::rt
