#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace config {

namespace detail {
struct GlobToken {
  enum class Kind { literal, any_char, any_run, any_components, char_class };
  Kind kind = Kind::literal;
  char literal = 0;
  bool negated = false;
  std::vector<std::pair<char, char>> ranges;  // of a character class
};
}  // namespace detail

// A wildcard pattern: "*" any run of characters, "?" one character,
// "[...]" a character class ("[!...]" its complement, "a-z" ranges) and "**"
// any number of path components. Compiling checks the syntax once; the
// pattern keeps its text.
class GlobPattern {
 public:
  // Fails with "Pattern syntax error near position N: <message>".
  static std::expected<GlobPattern, std::string> compile(std::string_view text);

  // Labels: the whole text, letter case significant, "*" matches "/" too.
  bool matches_label(std::string_view label) const;

  // Paths: "/" separates components and is matched by no wildcard; a
  // component that is exactly "**" matches any number of components; ASCII
  // letters compare without regard to case; a leading "." needs no literal
  // match.
  bool matches_path(std::string_view path) const;

  const std::string& text() const { return text_; }

  // `text` with every wildcard character escaped, so that it matches only
  // itself.
  static std::string escape(std::string_view text);

 private:
  using Token = detail::GlobToken;
  explicit GlobPattern(std::string text) : text_(std::move(text)) {}

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace config
