#include "config/semantic_version.hpp"

#include <gtest/gtest.h>

namespace config {
namespace {

TEST(SemanticVersion, ParsesAndPrints) {
  struct Case {
    const char* text;
    const char* printed;
  };
  for (const auto& c : {Case{"1.0.8", "1.0.8"}, Case{"0.0.0", "0.0.0"},
                        Case{"2.10.3-beta.1+build.5", "2.10.3-beta.1+build.5"},
                        Case{"1.0.8-0.10.0a.-01+001.0", "1.0.8-0.10.0a.-01+001.0"},
                        Case{"18446744073709551615.0.1", "18446744073709551615.0.1"}}) {
    const auto version = SemanticVersion::parse(c.text);
    ASSERT_TRUE(version.has_value()) << c.text << ": " << version.error();
    EXPECT_EQ(version->to_string(), c.printed);
  }
}

TEST(SemanticVersion, RefusesMalformedText) {
  for (const char* text : {"", "1", "1.0", "1.0.", "01.0.8", "1.0.8-", "1.0.8+", "1.0.8x", "v1.0.8",
                           "1.0.8-a..b", "18446744073709551616.0.0", "1.0.8-01", "1.0.8-rc.00", "1.0.8-1.02+b"}) {
    EXPECT_FALSE(SemanticVersion::parse(text).has_value()) << text;
  }
}

TEST(SemanticVersion, ComparesEqualToItsParts) {
  const auto version = SemanticVersion::parse("1.0.8");
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(*version, (SemanticVersion{1, 0, 8, "", ""}));
}

}  // namespace
}  // namespace config
