#pragma once

// The permission manifests as the data file states them, before the rules
// are expanded.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace manifests_tool {

// One scope value: a map whose one member `member` holds the text `text`.
struct ScopeItem {
  std::string member;
  std::string text;

  friend bool operator==(const ScopeItem&, const ScopeItem&) = default;
  friend auto operator<=>(const ScopeItem&, const ScopeItem&) = default;
};

struct EntrySource {
  int line = 0;
  std::string identifier;
  bool overrides_rule = false;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
  std::optional<std::vector<ScopeItem>> scope;
};

// A "folder-scope" or "group-rule" line: an identifier template and the
// templates of its path values or members.
struct TemplateRule {
  int line = 0;
  std::string identifier;
  std::vector<std::string> items;
};

struct GroupSource {
  int line = 0;
  std::string identifier;
  std::vector<std::string> members;
};

// Expected sizes by name ("default", "entries", ...), with the line that
// states them.
struct Expectation {
  int line = 0;
  std::map<std::string, long, std::less<>> counts;
};

struct ManifestSource {
  int line = 0;
  std::string key;
  std::vector<std::string> commands;
  std::optional<std::vector<std::string>> default_members;
  std::vector<EntrySource> entries;
  std::vector<std::string> folder_words;
  std::vector<TemplateRule> folder_scopes;
  std::vector<std::string> group_words;
  std::vector<TemplateRule> group_rules;
  std::vector<GroupSource> groups;
  std::optional<Expectation> expected;
};

struct DataSource {
  std::vector<ManifestSource> manifests;
  std::optional<Expectation> expected_total;
};

// Reads the data file. An error names its line: "line 12: ...".
std::expected<DataSource, std::string> read_data(std::string_view text);

}  // namespace manifests_tool
