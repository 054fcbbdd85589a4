#include "lienzo/property_bag.h"

#include <gtest/gtest.h>

#include "platform/core/error.h"
#include "tests/support/failing_property_bag.h"

namespace lienzo::rt {
namespace {

TEST(PropertyBag, ReadsStoredValuesOrTheDefault) {
  PropertyBag bag;
  bag.Set("path", "C:/fotos/a.jpg");
  bag.Set("debug", "True");
  bag.Set("pagina", int32_t{3});
  EXPECT_EQ(bag.ReadProperty("path", ""), Variant("C:/fotos/a.jpg"));
  EXPECT_EQ(bag.ReadProperty("debug", "False"), Variant("True"));
  EXPECT_EQ(bag.ReadProperty("pagina"), Variant(int32_t{3}));
  EXPECT_EQ(bag.ReadProperty("uploadURL", ""), Variant(""));
  EXPECT_EQ(bag.ReadProperty("tipo"), Variant());  // no default: empty
  // A stored empty text is a value, not an absence.
  bag.Set("tipo", "");
  EXPECT_EQ(bag.ReadProperty("tipo", "x"), Variant(""));
}

TEST(PropertyBag, KeysIgnoreLetterCaseAndSettingAgainReplaces) {
  PropertyBag bag;
  bag.Set("uploadURL", "http://a/");
  EXPECT_TRUE(bag.Contains("UPLOADurl"));
  EXPECT_EQ(bag.ReadProperty("uploadurl", ""), Variant("http://a/"));
  bag.Set("UploadUrl", "http://b/");
  EXPECT_EQ(bag.size(), 1u);
  EXPECT_EQ(bag.ReadProperty("uploadURL", ""), Variant("http://b/"));
  // Only ASCII letters fold; a blank is part of the key.
  EXPECT_FALSE(bag.Contains("uploadURL "));
}

TEST(PropertyBag, AHostBagOverridesReadPropertyThroughTheBase) {
  testing::FailingPropertyBag bag;
  bag.Set("path", "a.jpg");
  bag.FailOn("Path", Error(err::kTypeMismatch));
  // Read through the base, as the control reads its bag.
  const PropertyBag& base = bag;
  try {
    base.ReadProperty("path", "");
    FAIL() << "no failure";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kTypeMismatch);
    EXPECT_EQ(e.description(), "Type mismatch");
  }
  // Other keys are unaffected, and a key with no value fails too.
  bag.FailOn("debug", Error(err::kDeviceIo, "bag gone", "Host"));
  EXPECT_THROW(base.ReadProperty("debug", "False"), Error);
  EXPECT_EQ(base.ReadProperty("tipo", "t"), Variant("t"));
}

}  // namespace
}  // namespace lienzo::rt
