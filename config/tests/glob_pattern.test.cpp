/*
 * Pins down how compiled patterns match window labels and file paths, which follow different
 * rules. A label is compared as one case-sensitive string, while a path is matched component by
 * component without regard to letter case. Compiling comes first and can fail with a positioned
 * message, so the tests check the result before they match with it.
 */
#include "config/glob_pattern.hpp"

#include <gtest/gtest.h>

namespace config {
namespace {

TEST(GlobPattern, MatchesLabelsExactlyAndCaseSensitively) {
  const auto main = GlobPattern::compile("main");
  ASSERT_TRUE(main.has_value());
  EXPECT_TRUE(main->matches_label("main"));
  for (const char* label : {"Main", "main2", "", "mai", " main"}) EXPECT_FALSE(main->matches_label(label)) << label;

  // In a label the slash is an ordinary character, so `*` runs across it: "win-*" takes "win-a/b".
  const auto any = GlobPattern::compile("win-*");
  ASSERT_TRUE(any.has_value());
  EXPECT_TRUE(any->matches_label("win-a/b"));
  EXPECT_FALSE(any->matches_label("WIN-a"));
}

TEST(GlobPattern, MatchesPathsByComponent) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"**", "/", true},
      {"**", "/home/u/x", true},
      {"/home/u/*", "/home/u/x", true},
      {"/home/u/*", "/home/u/x/y", false},
      {"/home/u/*", "/home/u", false},
      {"/home/u/*", "/home/u/.hidden", true},
      {"/home/u/**", "/home/u/x/y/z", true},
      {"/home/u/**", "/home/u", false},
      {"/home/**/z", "/home/z", true},
      {"/home/**/z", "/home/a/b/z", true},
      {"/home/**/z", "/home/a/bz", false},
      {"/home/u", "/HOME/U", true},
      {"/home/u/?", "/home/u/a", true},
      {"/home/u?x", "/home/u/x", false},
      {"/home/[a-c]x", "/home/Bx", true},
      {"/home/[!a-c]x", "/home/dx", true},
      {"/home/[!a-c]x", "/home/ax", false},
      {"/a[*]b", "/a*b", true},
      {"/a[*]b", "/axb", false},
  };
  for (const auto& c : cases) {
    const auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern << ": " << pattern.error();
    EXPECT_EQ(pattern->matches_path(c.path), c.matches) << c.pattern << " ~ " << c.path;
  }
}

TEST(GlobPattern, ReportsSyntaxErrorsWithTheirPosition) {
  struct Case {
    const char* pattern;
    const char* error;
  };
  // Positions count from zero. A stray or unclosed bracket is reported where it stands, a bad
  // wildcard at the first star of its run ("/a/x**" gives 4), and a reversed range at its first
  // character ("[z-a]" gives 1).
  const Case cases[] = {
      {"/a/[bc", "Pattern syntax error near position 3: invalid range pattern"},
      {"/a/b]", "Pattern syntax error near position 4: invalid range pattern"},
      {"/a/x**", "Pattern syntax error near position 4: wildcards are either regular `*` or recursive `**`"},
      {"/a/**x", "Pattern syntax error near position 3: wildcards are either regular `*` or recursive `**`"},
      {"/a/***", "Pattern syntax error near position 3: wildcards are either regular `*` or recursive `**`"},
      {"[z-a]", "Pattern syntax error near position 1: invalid range pattern"},
  };
  for (const auto& c : cases) {
    const auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_FALSE(pattern.has_value()) << c.pattern;
    EXPECT_EQ(pattern.error(), c.error);
  }
}

TEST(GlobPattern, EscapedTextMatchesOnlyItself) {
  const auto pattern = GlobPattern::compile(GlobPattern::escape("/data/[x]*?") + "/*");
  ASSERT_TRUE(pattern.has_value());
  EXPECT_TRUE(pattern->matches_path("/data/[x]*?/file"));
  EXPECT_FALSE(pattern->matches_path("/data/x-ab/file"));
}

}  // namespace
}  // namespace config
