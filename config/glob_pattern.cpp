/*
 * Compiles wildcard text into a list of tokens and matches texts against it by recursive
 * backtracking. Labels and paths share the tokens and the Matcher; its `path_mode` flag alone
 * decides whether "/" stops a wildcard, "**" works by components and letter case is ignored.
 */
#include "config/glob_pattern.hpp"

#include <algorithm>

namespace config {
namespace {

// The position is a byte offset counted from zero.
std::unexpected<std::string> syntax_error(std::size_t position, std::string_view message) {
  return std::unexpected("Pattern syntax error near position " + std::to_string(position) + ": " +
                         std::string(message));
}

char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

detail::GlobToken token_of(detail::GlobToken::Kind kind, char literal = 0) {
  detail::GlobToken token;
  token.kind = kind;
  token.literal = literal;
  return token;
}

}  // namespace

std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view text) {
  GlobPattern pattern{std::string(text)};
  auto& tokens = pattern.tokens_;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '?') {
      tokens.push_back(token_of(Token::Kind::any_char));
    } else if (c == '*') {
      std::size_t stars = 1;
      while (i + stars < text.size() && text[i + stars] == '*') ++stars;
      if (stars == 1) {
        tokens.push_back(token_of(Token::Kind::any_run));
        continue;
      }
      const bool starts_component = i == 0 || text[i - 1] == '/';
      const std::size_t after = i + stars;
      // Refuses "***", "a**" and "**b": two stars must fill a whole component.
      if (stars > 2 || !starts_component || (after < text.size() && text[after] != '/')) {
        return syntax_error(i, "wildcards are either regular `*` or recursive `**`");
      }
      tokens.push_back(token_of(Token::Kind::any_components));
      // "**/" is one token: the components it matches end with their "/".
      i = after < text.size() ? after : after - 1;
    } else if (c == '[') {
      Token token = token_of(Token::Kind::char_class);
      std::size_t j = i + 1;
      if (j < text.size() && text[j] == '!') {
        token.negated = true;
        ++j;
      }
      // A "]" in first place is a member of the class, not its end. escape relies on this when it
      // writes "]" as "[]]".
      const std::size_t first = j;
      for (; j < text.size() && (text[j] != ']' || j == first); ++j) {
        // A "-" just before the closing "]" is an ordinary member, so "[a-]" holds "a" and "-".
        if (j + 2 < text.size() && text[j + 1] == '-' && text[j + 2] != ']') {
          if (text[j + 2] < text[j]) return syntax_error(j, "invalid range pattern");
          token.ranges.emplace_back(text[j], text[j + 2]);
          j += 2;
        } else {
          token.ranges.emplace_back(text[j], text[j]);
        }
      }
      if (j >= text.size()) return syntax_error(i, "invalid range pattern");
      tokens.push_back(std::move(token));
      i = j;
    } else if (c == ']') {
      return syntax_error(i, "invalid range pattern");
    } else {
      tokens.push_back(token_of(Token::Kind::literal, c));
    }
  }
  return pattern;
}

namespace {

struct Matcher {
  const std::vector<detail::GlobToken>& tokens;
  std::string_view text;
  bool path_mode;

  bool same(char a, char b) const { return path_mode ? to_lower(a) == to_lower(b) : a == b; }

  // Path mode tries the character in both cases before the negation applies, so "[a-c]" accepts
  // "B" and "[!a-c]" rejects it.
  bool in_class(const detail::GlobToken& token, char c) const {
    const bool found = std::ranges::any_of(token.ranges, [&](const auto& range) {
      const auto inside = [&](char x) { return range.first <= x && x <= range.second; };
      return path_mode ? inside(c) || inside(to_lower(c)) || inside(to_upper(c)) : inside(c);
    });
    return found != token.negated;
  }

  bool separator(char c) const { return path_mode && c == '/'; }

  // Tells whether the tokens from `t` on match the text from `s` on to its very end; a rest on
  // either side is a failure.
  bool match(std::size_t t, std::size_t s) const {
    if (t == tokens.size()) return s == text.size();
    const auto& token = tokens[t];
    using Kind = detail::GlobToken::Kind;
    switch (token.kind) {
      case Kind::literal:
        return s < text.size() && same(token.literal, text[s]) && match(t + 1, s + 1);
      case Kind::any_char:
        return s < text.size() && !separator(text[s]) && match(t + 1, s + 1);
      case Kind::char_class:
        return s < text.size() && !separator(text[s]) && in_class(token, text[s]) && match(t + 1, s + 1);
      // For labels "**" falls through and acts like a single "*".
      case Kind::any_components:
        if (path_mode) return match_components(t, s);
        [[fallthrough]];
      case Kind::any_run:
        // Tries the shortest run first: "*.txt" on "a.txt" fails at k = 0 and matches at k = 1.
        // The separator test comes second so that a run can end right before a "/".
        for (std::size_t k = s;; ++k) {
          if (match(t + 1, k)) return true;
          if (k == text.size() || separator(text[k])) return false;
        }
    }
    return false;
  }

  // "**" at the end matches the rest; elsewhere zero or more whole
  // components, each with its "/".
  bool match_components(std::size_t t, std::size_t s) const {
    if (t + 1 == tokens.size()) return true;
    for (std::size_t k = s; k <= text.size(); ++k) {
      if ((k == s || text[k - 1] == '/') && match(t + 1, k)) return true;
    }
    return false;
  }
};

}  // namespace

bool GlobPattern::matches_label(std::string_view label) const {
  return Matcher{tokens_, label, false}.match(0, 0);
}

bool GlobPattern::matches_path(std::string_view path) const {
  return Matcher{tokens_, path, true}.match(0, 0);
}

// "a*b" becomes "a[*]b". "!" and "-" need no escape because they have a meaning only inside a
// class.
std::string GlobPattern::escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace config
