#include "platform/core/ascii.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace lienzo::rt {
namespace {

// Header fields, methods and names are read the same under any locale: only
// the 62 ASCII letters and digits are letters and digits, and only a-z and
// A-Z change case.
TEST(Ascii, ClassesAndCaseCoverAsciiAloneWhateverTheLocale) {
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  std::setlocale(LC_CTYPE, "C.UTF-8");  // where available, bytes above 127 are no letters either
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    const bool letter = (i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z');
    EXPECT_EQ(IsAsciiAlnum(c), letter || (i >= '0' && i <= '9')) << i;
    EXPECT_EQ(AsciiUpper(c), i >= 'a' && i <= 'z' ? static_cast<char>(i - 32) : c) << i;
    EXPECT_EQ(AsciiLower(c), i >= 'A' && i <= 'Z' ? static_cast<char>(i + 32) : c) << i;
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  EXPECT_EQ(AsciiUpper("post \xC3\xA9t\xC3\xA9"), "POST \xC3\xA9T\xC3\xA9");
  EXPECT_EQ(AsciiLower("{7BF80980-BF32}"), "{7bf80980-bf32}");
  EXPECT_TRUE(EqualsNoCase("Content-Type", "content-type"));
  EXPECT_FALSE(EqualsNoCase("Content-Type", "content-typ"));
}

}  // namespace
}  // namespace lienzo::rt
