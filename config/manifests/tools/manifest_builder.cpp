/*
 * Turns the parsed data file into finished manifests, or into the text of the first error found.
 * Each manifest source is first expanded alone into a draft, where rules and explicit items fill
 * two maps ordered by identifier. Only when all drafts exist are references checked, since a
 * member may point into a manifest that comes later. Each draft's sizes are then compared with the
 * stated ones and added to the totals, and its maps are copied out as sorted lists. Errors travel
 * as optional strings, empty meaning success.
 */
#include "manifest_builder.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string_view>

namespace manifests_tool {
namespace {

using Words = std::vector<std::string>;
using Error = std::optional<std::string>;

std::string at_line(int line, std::string_view message) {
  return "line " + std::to_string(line) + ": " + std::string(message);
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Lower-case words joined by `separator`.
bool is_joined_words(std::string_view text, char separator) {
  // True just after a letter, which is the only place where a separator or the end is allowed.
  // This rejects empty text, a leading or trailing separator and a doubled one: "app__hide" fails
  // at the second underscore, and "app_" at the final return.
  bool after_letter = false;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') {
      after_letter = true;
    } else if (c == separator && after_letter) {
      after_letter = false;
    } else {
      return false;
    }
  }
  return after_letter;
}

// The separator tells the kinds of name apart: app_hide is a command, app-hide an identifier,
// core:app a key. A single word such as "open" passes as any of them.
bool is_command_name(std::string_view text) { return is_joined_words(text, '_'); }
bool is_identifier(std::string_view text) { return is_joined_words(text, '-'); }
bool is_manifest_key(std::string_view text) { return is_joined_words(text, ':'); }
bool is_plain_word(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= 'a' && c <= 'z'; });
}

// The words must have `shape` and ascend strictly by bytes.
Error check_word_list(int line, std::string_view what, const Words& words,
                      bool (*shape)(std::string_view)) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!shape(words[i]))
      return at_line(line, std::string(what) + " " + quoted(words[i]) + " is malformed");
    // The strict comparison also rejects duplicates, so later code can rely on each word occurring
    // once.
    if (i > 0 && !(words[i - 1] < words[i])) {
      return at_line(line, std::string(what) + " " + quoted(words[i]) + " does not come after " +
                               quoted(words[i - 1]));
    }
  }
  return std::nullopt;
}

std::string identifier_part(std::string_view command) {
  std::string part(command);
  std::ranges::replace(part, '_', '-');
  return part;
}

// "{word}" becomes the word, "{WORD}" the word in capitals.
std::string expand(std::string_view pattern, std::string_view word) {
  std::string upper(word);
  // toupper is undefined for negative values other than EOF, which a plain char may hold, hence
  // the cast.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string out;
  // Consumes the pattern from left to right, so inserted text is not scanned again. With the word
  // desktop, "scope-{word}-index" becomes "scope-desktop-index" and "${WORD}" becomes "$DESKTOP".
  while (!pattern.empty()) {
    if (pattern.starts_with("{word}")) {
      out += word;
      pattern.remove_prefix(6);
    } else if (pattern.starts_with("{WORD}")) {
      out += upper;
      pattern.remove_prefix(6);
    } else {
      // Other text is copied as it stands, braces included. A misspelt placeholder in an
      // identifier is therefore caught later, when the identifier's shape is checked.
      out += pattern.front();
      pattern.remove_prefix(1);
    }
  }
  return out;
}

// One manifest's entries and groups, keyed and so ordered by identifier.
struct Draft {
  // Borrowed from the parsed data, which has to outlive the draft.
  const ManifestSource* source = nullptr;
  std::map<std::string, Entry> entries;
  std::map<std::string, Group> groups;
};

// Expands one manifest source. Each step adds to the same draft and stops at its first error; all
// additions pass through add_entry or add_group, which keep identifiers well formed and unique.
class ManifestDraft {
 public:
  explicit ManifestDraft(const ManifestSource& source) : source_(source) {
    draft_.source = &source;
  }

  std::expected<Draft, std::string> make() {
    // The order matters. Overrides need the rule-made entries to exist, and the groups come after
    // all entries so that a name used for both is noticed.
    Error error = add_rule_entries();
    if (!error) error = add_explicit_entries();
    if (!error) error = add_folder_scopes();
    if (!error) error = add_rule_groups();
    if (!error) error = add_explicit_groups();
    if (error) return std::unexpected(*error);
    // Moves the result out, so make() can be called only once on an object.
    return std::move(draft_);
  }

 private:
  Error add_entry(int line, Entry entry) {
    // "default" is reserved because a member such as "core:app:default" means the default group of
    // that manifest.
    if (!is_identifier(entry.identifier) || entry.identifier == "default") {
      return at_line(line, "entry identifier " + quoted(entry.identifier) + " is not allowed");
    }
    // Copied first, because the entry is moved into the map while the key is still needed for the
    // map and for the error text.
    const std::string key = entry.identifier;
    if (!draft_.entries.emplace(key, std::move(entry)).second) {
      return at_line(line, "entry " + quoted(key) + " is given twice");
    }
    return std::nullopt;
  }

  Error add_group(int line, Group group) {
    if (!is_identifier(group.identifier) || group.identifier == "default") {
      return at_line(line, "group identifier " + quoted(group.identifier) + " is not allowed");
    }
    // A bare member name could otherwise mean two things. The check sees only entries already
    // added, so groups must come last.
    if (draft_.entries.contains(group.identifier)) {
      return at_line(line, quoted(group.identifier) + " names both an entry and a group");
    }
    const std::string key = group.identifier;
    if (!draft_.groups.emplace(key, std::move(group)).second) {
      return at_line(line, "group " + quoted(key) + " is given twice");
    }
    return std::nullopt;
  }

  // Gives each command a pair of entries: app_hide yields allow-app-hide with the command allowed
  // and deny-app-hide with it denied, both without a scope. Commands hold no hyphens, so two
  // different ones cannot yield the same identifier.
  Error add_rule_entries() {
    if (auto error = check_word_list(source_.line, "command", source_.commands, is_command_name)) {
      return error;
    }
    for (const std::string& command : source_.commands) {
      const std::string part = identifier_part(command);
      if (auto error = add_entry(source_.line, {"allow-" + part, {command}, {}, {}})) return error;
      if (auto error = add_entry(source_.line, {"deny-" + part, {}, {command}, {}})) return error;
      rule_made_.insert("allow-" + part);
      rule_made_.insert("deny-" + part);
    }
    return std::nullopt;
  }

  Error add_explicit_entries() {
    for (const EntrySource& source : source_.entries) {
      if (source.overrides_rule) {
        // erase returns 0 when no rule made the entry or when it was already overridden, so a
        // second override of one entry is an error too.
        if (rule_made_.erase(source.identifier) == 0) {
          return at_line(source.line, quoted(source.identifier) + " overrides no rule-made entry");
        }
        // The rule-made entry has to go first, or add_entry would report the replacement as given
        // twice.
        draft_.entries.erase(source.identifier);
      }
      Entry entry{source.identifier, source.allowed, source.denied, source.scope};
      if (auto error = add_entry(source.line, std::move(entry))) return error;
    }
    return std::nullopt;
  }

  // Adds one entry for each pair of word and rule, so 24 words and three rules give 72. A rule
  // identifier without a placeholder expands to the same text for each word and fails as a
  // duplicate at the second one.
  Error add_folder_scopes() {
    if (source_.folder_words.empty() != source_.folder_scopes.empty()) {
      return at_line(source_.line, "folder words and folder scopes come together");
    }
    if (auto error =
            check_word_list(source_.line, "folder word", source_.folder_words, is_plain_word)) {
      return error;
    }
    for (const std::string& word : source_.folder_words) {
      for (const TemplateRule& rule : source_.folder_scopes) {
        // Passing the list, even an empty one, gives the entry a scope, whereas the braces used
        // for command entries leave it without one.
        std::vector<ScopeItem> values;
        for (const std::string& item : rule.items) values.push_back({"path", expand(item, word)});
        if (auto error = add_entry(rule.line, {expand(rule.identifier, word), {}, {}, values})) {
          return error;
        }
      }
    }
    return std::nullopt;
  }

  // Works like the folder scopes but expands to groups: with the word temp, "allow-{word}-read"
  // becomes "allow-temp-read". Members keep the order of the rule; whether they exist is checked
  // once all manifests are drafted.
  Error add_rule_groups() {
    if (source_.group_words.empty() != source_.group_rules.empty()) {
      return at_line(source_.line, "group words and group rules come together");
    }
    if (auto error =
            check_word_list(source_.line, "group word", source_.group_words, is_plain_word)) {
      return error;
    }
    for (const std::string& word : source_.group_words) {
      for (const TemplateRule& rule : source_.group_rules) {
        Words members;
        for (const std::string& item : rule.items) members.push_back(expand(item, word));
        if (auto error = add_group(rule.line, {expand(rule.identifier, word), members})) {
          return error;
        }
      }
    }
    return std::nullopt;
  }

  Error add_explicit_groups() {
    for (const GroupSource& source : source_.groups) {
      if (auto error = add_group(source.line, {source.identifier, source.members})) return error;
    }
    return std::nullopt;
  }

  const ManifestSource& source_;
  Draft draft_;
  // Identifiers of the rule-made entries that have not been overridden yet.
  std::set<std::string> rule_made_;
};

// Checks that need every manifest: members and command texts that name
// something.
class References {
 public:
  // Keeps a reference to the map, which must outlive this object and hold every manifest before
  // check() is called.
  explicit References(const std::map<std::string, Draft>& drafts) : drafts_(drafts) {}

  Error check(const Draft& draft) const {
    const std::string& key = draft.source->key;
    if (draft.source->default_members) {
      if (auto error =
              check_members(draft, key + ": the default group", *draft.source->default_members)) {
        return error;
      }
    }
    for (const auto& [identifier, group] : draft.groups) {
      if (auto error = check_members(draft, key + ": group " + quoted(identifier), group.members)) {
        return error;
      }
    }
    const std::set<std::string_view> commands(draft.source->commands.begin(),
                                              draft.source->commands.end());
    for (const auto& [identifier, entry] : draft.entries) {
      for (const Words* list : {&entry.allowed, &entry.denied}) {
        for (const std::string& text : *list) {
          // An entry may list another entry of its own manifest beside commands, as
          // scope-app-index is listed under fs. Groups and names from other manifests do not count
          // here.
          if (!commands.contains(text) && !draft.entries.contains(text)) {
            return key + ": entry " + quoted(identifier) + " lists " + quoted(text) +
                   ", which is no command and no entry";
          }
        }
      }
    }
    return std::nullopt;
  }

 private:
  Error check_members(const Draft& draft, const std::string& owner, const Words& members) const {
    std::set<std::string_view> seen;
    for (const std::string& member : members) {
      // Compares the written text, so a bare name and the same name with its manifest key in front
      // count as different.
      if (!seen.insert(member).second) return owner + " names " + quoted(member) + " twice";
      if (!resolves(draft, member)) {
        return owner + " names " + quoted(member) + ", which is no entry and no group";
      }
    }
    return std::nullopt;
  }

  // A bare identifier names an entry or a group of `draft`; "KEY:ID" names
  // the default group, an entry or a group of the manifest KEY.
  bool resolves(const Draft& draft, std::string_view member) const {
    // Keys may contain colons themselves, so the split is at the last one: "core:path:default"
    // gives the key "core:path" and the identifier "default".
    const std::size_t colon = member.rfind(':');
    if (colon == std::string_view::npos) {
      const std::string identifier(member);
      return draft.entries.contains(identifier) || draft.groups.contains(identifier);
    }
    const auto other = drafts_.find(std::string(member.substr(0, colon)));
    if (other == drafts_.end()) return false;
    const std::string identifier(member.substr(colon + 1));
    // Resolves only if that manifest has a default group. A bare "default" does not resolve,
    // because no entry or group can bear that name.
    if (identifier == "default") return other->second.source->default_members.has_value();
    return other->second.entries.contains(identifier) || other->second.groups.contains(identifier);
  }

  const std::map<std::string, Draft>& drafts_;
};

// The names used here are those that the data file's stated sizes refer to. "default" counts the
// members of the default group, with 0 for a manifest that has none; "scoped" counts entries with
// a scope, and "values" the items in all of them.
std::map<std::string, long, std::less<>> sizes_of(const Draft& draft) {
  long scoped = 0;
  long values = 0;
  for (const auto& [identifier, entry] : draft.entries) {
    if (entry.scope) {
      ++scoped;
      values += static_cast<long>(entry.scope->size());
    }
  }
  const auto& members = draft.source->default_members;
  return {{"default", members ? static_cast<long>(members->size()) : 0},
          {"entries", static_cast<long>(draft.entries.size())},
          {"groups", static_cast<long>(draft.groups.size())},
          {"scoped", scoped},
          {"values", values}};
}

// Compares only the sizes that the expectation states. Each stated name must be a key of actual,
// since at() throws for an unknown one.
Error compare_sizes(const std::string& owner, const Expectation& expected,
                    const std::map<std::string, long, std::less<>>& actual) {
  for (const auto& [name, count] : expected.counts) {
    const long found = actual.at(name);
    if (found != count) {
      return at_line(expected.line, owner + ": " + name + " is " + std::to_string(found) +
                                        ", expected " + std::to_string(count));
    }
  }
  return std::nullopt;
}

// Walking the maps puts entries and groups in byte order of their identifiers. The draft is
// copied, not moved from, because later manifests may still refer to it.
Manifest finish(const Draft& draft) {
  Manifest manifest{draft.source->key, draft.source->default_members, {}, {}};
  for (const auto& [identifier, entry] : draft.entries) manifest.entries.push_back(entry);
  for (const auto& [identifier, group] : draft.groups) manifest.groups.push_back(group);
  return manifest;
}

}  // namespace

std::expected<std::vector<Manifest>, std::string> build_manifests(const DataSource& data) {
  std::map<std::string, Draft> drafts;
  const ManifestSource* previous = nullptr;
  for (const ManifestSource& source : data.manifests) {
    if (!is_manifest_key(source.key)) {
      return std::unexpected(
          at_line(source.line, "manifest key " + quoted(source.key) + " is malformed"));
    }
    // Strictly ascending keys rule out duplicates, so the emplace below finds no earlier draft
    // under the same key.
    if (previous != nullptr && !(previous->key < source.key)) {
      return std::unexpected(at_line(
          source.line,
          "manifest " + quoted(source.key) + " does not come after " + quoted(previous->key)));
    }
    // Checked here because the size comparison further down dereferences the expectation.
    if (!source.expected) {
      return std::unexpected(
          at_line(source.line, "manifest " + quoted(source.key) + " states no sizes"));
    }
    auto draft = ManifestDraft(source).make();
    if (!draft) return std::unexpected(draft.error());
    drafts.emplace(source.key, std::move(*draft));
    previous = &source;
  }

  // Placed after the loop because core refers to core:window and others, whose keys sort after it.
  const References references(drafts);
  std::map<std::string, long, std::less<>> totals{{"manifests", static_cast<long>(drafts.size())}};
  std::vector<Manifest> manifests;
  for (const auto& [key, draft] : drafts) {
    if (auto error = references.check(draft)) return std::unexpected(*error);
    const auto sizes = sizes_of(draft);
    if (auto error = compare_sizes(key, *draft.source->expected, sizes))
      return std::unexpected(*error);
    // operator[] starts a missing name at 0, so the totals gather the same names as the single
    // sizes, beside the number of manifests set above.
    for (const auto& [name, count] : sizes) totals[name] += count;
    manifests.push_back(finish(draft));
  }
  if (auto error = compare_sizes("all manifests", *data.expected_total, totals)) {
    return std::unexpected(*error);
  }
  return manifests;
}

}  // namespace manifests_tool
