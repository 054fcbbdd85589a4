// What the caller's extra header text may hold, and what gets through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/inet/header_lines.h"
#include "tests/platform/inet/inet_test_util.h"

namespace lienzo::inet::testing {
namespace {

// Feeds ParseExtraHeaders the text a caller might supply and compares the outcome with a list of
// header lines or with an error number. Accepted text comes back as separate lines without their
// line ends, the form that HasHeader then searches. Neither function needs a request or a server
// here.
TEST(ExtraHeaders, AcceptedTextBecomesTheseLines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\r\n", {}},
      {"Content-Type: multipart/form-data; boundary=---------------------------7d72692541442",
       {"Content-Type: multipart/form-data; boundary=---------------------------7d72692541442"}},
      {"X-A: 1\r\nX-B: 2", {"X-A: 1", "X-B: 2"}},
      {"X-A: 1\nX-B: 2\r\n", {"X-A: 1", "X-B: 2"}},
      {"X-A: 1\r\n\r\n", {"X-A: 1"}},
      {"X-Tab:\tvalue with\ttabs", {"X-Tab:\tvalue with\ttabs"}},
      {"Accept:", {"Accept:"}},
      {"X-Utf8: caf\xc3\xa9", {"X-Utf8: caf\xc3\xa9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseExtraHeaders(c.text), c.lines);
  }
}

TEST(ExtraHeaders, TextThatCouldReframeTheRequestIsRefused) {
  const std::string refused[] = {
      "X-A: 1\r\n\r\nGET /admin HTTP/1.1",  // an early end of the headers
      "X-A: 1\rX-B: 2",                     // a bare CR
      "X-A: 1\r\n folded",                  // a continuation
      "X-A: 1\r\nno colon here",
      ": no name",
      "Bad Name: x",
      "X-A: a\x01b",
      std::string("X-A: a\0b", 8),
      "Content-Length: 0",
      "content-length: 99999",
      "Transfer-Encoding: chunked",
  };
  // One bad line refuses the whole text: several of these begin with a sound X-A: 1, yet error 5
  // is expected rather than a shorter list.
  for (const auto& text : refused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrorOf([&] { ParseExtraHeaders(text); }), 5);
  }
}

TEST(ExtraHeaders, HasHeaderIgnoresCase) {
  const std::vector<std::string> lines{"X-A: 1", "expect: 100-continue"};
  EXPECT_TRUE(HasHeader(lines, "Expect"));
  EXPECT_TRUE(HasHeader(lines, "x-a"));
  // The whole name has to match, not a prefix of it: X begins X-A but must find nothing.
  EXPECT_FALSE(HasHeader(lines, "X"));
}

}  // namespace
}  // namespace lienzo::inet::testing
