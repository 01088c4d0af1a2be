/*
 * Parses the data file in two passes. The first joins each indented line to the statement above it
 * and checks the bytes of the words; the second takes the statements in order and builds the
 * manifests. Order matters in the second pass, because a statement attaches to the manifest or
 * entry opened most recently before it. The first error stops the reading and is returned as text,
 * so a caller gets either the whole data or one message.
 */
#include "manifest_source.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <initializer_list>

namespace manifests_tool {
namespace {

using Words = std::vector<std::string>;

// A statement with its continuation lines joined: the keyword, then words.
struct Statement {
  // The line of the keyword. Errors found after splitting report this line even when the faulty
  // word stands on a continuation line below it.
  int line = 0;
  std::string keyword;
  Words words;
};

std::string at_line(int line, std::string_view message) {
  return "line " + std::to_string(line) + ": " + std::string(message);
}

// Must accept the same characters as the search for the first word in split_statements, so that a
// word never starts on a blank and comes out empty.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::expected<std::vector<Statement>, std::string> split_statements(std::string_view text) {
  std::vector<Statement> statements;
  int line_number = 0;
  while (!text.empty()) {
    // Without a final newline, find gives npos. Both calls to min then clamp to the text's size,
    // so the last line is read whole and the loop ends.
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++line_number;

    const std::size_t first = line.find_first_not_of(" \t\r");
    // Skipped before the indentation is looked at, so blank lines and comments may stand between a
    // statement and its continuation. A "#" after the first word is an ordinary character.
    if (first == std::string_view::npos || line[first] == '#') continue;
    const bool continues = first > 0;
    if (continues && statements.empty()) {
      return std::unexpected(at_line(line_number, "an indented line continues no statement"));
    }
    if (!continues) statements.push_back({line_number, {}, {}});

    // Taken after the push_back above, which may move the elements.
    Statement& statement = statements.back();
    std::size_t pos = first;
    while (pos < line.size()) {
      std::size_t stop = pos;
      while (stop < line.size() && !is_blank(line[stop])) ++stop;
      std::string word(line.substr(pos, stop - pos));
      // Bytes from 128 up fail whether char is signed (they are negative) or unsigned (they exceed
      // 126).
      if (!std::ranges::all_of(word, [](char c) { return c > ' ' && c < 127; })) {
        return std::unexpected(at_line(line_number, "a word holds a byte outside printable ASCII"));
      }
      // Only the first word of an unindented line finds the keyword empty; words of continuation
      // lines are always appended.
      if (statement.keyword.empty()) {
        statement.keyword = std::move(word);
      } else {
        statement.words.push_back(std::move(word));
      }
      while (stop < line.size() && is_blank(line[stop])) ++stop;
      pos = stop;
    }
  }
  return statements;
}

// Reads words such as "entries=12". Each of `names` must appear exactly once, in any order, and no
// other name is accepted.
std::expected<Expectation, std::string> read_expectation(
    const Statement& statement, std::initializer_list<std::string_view> names) {
  Expectation expectation{statement.line, {}};
  for (const std::string& word : statement.words) {
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    if (equals == std::string::npos || std::ranges::find(names, name) == names.end()) {
      return std::unexpected(at_line(statement.line, "unknown size \"" + word + "\""));
    }
    long count = 0;
    const char* first = word.data() + equals + 1;
    const char* last = word.data() + word.size();
    const auto [stop, error] = std::from_chars(first, last, count);
    // from_chars stops at the first character that doesn't fit, so "entries=12x" is caught by stop
    // != last, "entries=" by the empty range, and a number too large for long by the error code.
    if (first == last || error != std::errc() || stop != last || count < 0) {
      return std::unexpected(at_line(statement.line, "size \"" + word + "\" is no count"));
    }
    if (!expectation.counts.emplace(name, count).second) {
      return std::unexpected(at_line(statement.line, "size \"" + name + "\" given twice"));
    }
  }
  // Unknown and repeated names are already refused, so this leaves exactly the wanted set.
  for (std::string_view name : names) {
    if (!expectation.counts.contains(name)) {
      return std::unexpected(at_line(statement.line, "size \"" + std::string(name) + "\" missing"));
    }
  }
  return expectation;
}

// Turns the statements into manifests, one statement at a time.
class Reader {
 public:
  // Moves the result out, so a Reader serves for one call. A file without any statement fails here
  // too, for want of "expect-total".
  std::expected<DataSource, std::string> read(const std::vector<Statement>& statements) {
    for (const Statement& statement : statements) {
      if (auto error = take(statement)) return std::unexpected(*error);
    }
    if (!data_.expected_total) {
      return std::unexpected(std::string("the file states no \"expect-total\""));
    }
    return std::move(data_);
  }

 private:
  // Returns the error, or nothing when the statement was taken.
  std::optional<std::string> take(const Statement& s) {
    const std::string_view keyword = s.keyword;
    // Any other keyword closes the open entry. This also drops the pointer before a push_back can
    // move the entries it points into.
    if (keyword != "allow" && keyword != "deny" && keyword != "scope") entry_ = nullptr;

    if (keyword == "manifest") {
      if (auto error = need_words(s, 1, 1)) return error;
      data_.manifests.push_back({s.line, s.words[0], {}, {}, {}, {}, {}, {}, {}, {}, {}});
      // Set again after each push_back, since growth of the vector invalidates the earlier
      // pointer.
      manifest_ = &data_.manifests.back();
      return std::nullopt;
    }
    if (keyword == "expect-total") {
      if (data_.expected_total) return at_line(s.line, "\"expect-total\" given twice");
      auto expectation =
          read_expectation(s, {"manifests", "default", "entries", "groups", "scoped", "values"});
      if (!expectation) return expectation.error();
      data_.expected_total = std::move(*expectation);
      // Closes the manifest: a later statement needs a new "manifest" line first.
      manifest_ = nullptr;
      return std::nullopt;
    }
    if (manifest_ == nullptr) return at_line(s.line, "\"" + s.keyword + "\" outside a manifest");

    if (keyword == "commands") return set_once(s, manifest_->commands);
    if (keyword == "folder-words") return set_once(s, manifest_->folder_words);
    if (keyword == "group-words") return set_once(s, manifest_->group_words);
    if (keyword == "default") {
      // Presence is tested on the optional, not on the list, so a bare "default" counts as given
      // and stores an empty list.
      if (manifest_->default_members) return at_line(s.line, "\"default\" given twice");
      manifest_->default_members = s.words;
      return std::nullopt;
    }
    if (keyword == "entry" || keyword == "override") {
      if (auto error = need_words(s, 1, 1)) return error;
      manifest_->entries.push_back({s.line, s.words[0], keyword == "override", {}, {}, {}});
      entry_ = &manifest_->entries.back();
      return std::nullopt;
    }
    if (keyword == "allow" || keyword == "deny" || keyword == "scope") return fill_entry(s);
    if (keyword == "folder-scope" || keyword == "group-rule") {
      if (auto error = need_words(s, 2, SIZE_MAX)) return error;
      // The minimum of two words makes begin() + 1 valid and leaves at least one item.
      TemplateRule rule{s.line, s.words[0], Words(s.words.begin() + 1, s.words.end())};
      (keyword == "folder-scope" ? manifest_->folder_scopes : manifest_->group_rules)
          .push_back(std::move(rule));
      return std::nullopt;
    }
    if (keyword == "group") {
      // One word is enough here: a group may be stated without members.
      if (auto error = need_words(s, 1, SIZE_MAX)) return error;
      manifest_->groups.push_back({s.line, s.words[0], Words(s.words.begin() + 1, s.words.end())});
      return std::nullopt;
    }
    if (keyword == "expect") {
      if (manifest_->expected) return at_line(s.line, "\"expect\" given twice");
      auto expectation = read_expectation(s, {"default", "entries", "groups", "scoped", "values"});
      if (!expectation) return expectation.error();
      manifest_->expected = std::move(*expectation);
      return std::nullopt;
    }
    return at_line(s.line, "unknown statement \"" + s.keyword + "\"");
  }

  std::optional<std::string> fill_entry(const Statement& s) {
    if (entry_ == nullptr) return at_line(s.line, "\"" + s.keyword + "\" follows no entry");
    if (s.keyword == "allow") return set_once(s, entry_->allowed);
    if (s.keyword == "deny") return set_once(s, entry_->denied);
    if (entry_->scope) return at_line(s.line, "\"scope\" given twice");
    if (auto error = need_words(s, 2, SIZE_MAX)) return error;
    std::vector<ScopeItem> items;
    // The first word names the member for all the others: "scope path a b" gives {path, a} and
    // {path, b}.
    for (auto word = s.words.begin() + 1; word != s.words.end(); ++word) {
      items.push_back({s.words[0], *word});
    }
    entry_->scope = std::move(items);
    return std::nullopt;
  }

  static std::optional<std::string> need_words(const Statement& s, std::size_t least,
                                               std::size_t most) {
    if (s.words.size() < least || s.words.size() > most) {
      return at_line(s.line, "wrong number of words after \"" + s.keyword + "\"");
    }
    return std::nullopt;
  }

  static std::optional<std::string> set_once(const Statement& s, Words& target) {
    // An empty target means "not given yet". That holds because at least one word is required
    // below, so a stored list is never empty.
    if (!target.empty()) return at_line(s.line, "\"" + s.keyword + "\" given twice");
    if (auto error = need_words(s, 1, SIZE_MAX)) return error;
    target = s.words;
    return std::nullopt;
  }

  DataSource data_;
  // Both pointers lead into data_ and are null while nothing is open.
  ManifestSource* manifest_ = nullptr;
  EntrySource* entry_ = nullptr;
};

}  // namespace

std::expected<DataSource, std::string> read_data(std::string_view text) {
  auto statements = split_statements(text);
  if (!statements) return std::unexpected(statements.error());
  return Reader().read(*statements);
}

}  // namespace manifests_tool
