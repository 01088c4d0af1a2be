/*
 * Turns configured path entries into glob patterns and decides whether a file-system call may use
 * a path. FsScopeEntry::read expands a leading variable, fs_call_scope gathers the entries of both
 * lists and PathScope::build compiles them. On the other side, read_path_argument turns the
 * caller's text into a path and check_fs_path tests it. The two sides meet because add_patterns
 * adds a canonical variant of a pattern, while path_to_test resolves an existing path to its
 * canonical form.
 */
#include "config/fs_scope.hpp"

#include "config/product_identity.hpp"
#include "config/url.hpp"

namespace config {
namespace {

namespace fs = std::filesystem;

// The path with every ".." component after the first one dropped.
fs::path rebuilt(const fs::path& path) {
  // Nothing is resolved here: "/data/../logs" becomes "/data/logs", not "/logs".
  fs::path out;
  bool first = true;
  for (const auto& part : path) {
    if (!first && part == "..") continue;
    out /= part;
    first = false;
  }
  return out;
}

// The canonical form of the longest existing folder of `path`, joined with
// the components below it; none when no part of it exists.
std::optional<fs::path> canonical_ancestor_form(const fs::path& path) {
  std::error_code error;
  fs::path existing = path;
  fs::path rest;
  // Climbs one folder at a time and keeps what it leaves in `rest`. If only "/srv" exists,
  // "/srv/new/a" puts "a" and then "new/a" there, and the result is the canonical "/srv" joined
  // with "new/a".
  while (!existing.empty()) {
    if (fs::exists(existing, error)) {
      const auto canonical = fs::canonical(existing, error);
      if (error) return std::nullopt;
      return rest.empty() ? canonical : canonical / rest;
    }
    const auto parent = existing.parent_path();
    // The root is its own parent, so without this test the loop could not end there.
    if (parent == existing) return std::nullopt;
    rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = parent;
  }
  return std::nullopt;
}

// Splits a pattern into its leading components that match only themselves,
// as the path they name, and the pattern text of the rest.
std::pair<fs::path, std::string> literal_prefix(const fs::path& pattern) {
  fs::path literal;
  std::string rest;
  for (const auto& part : pattern) {
    const std::string text = part.string();
    std::string plain;
    // Once one component has gone to `rest`, the later ones follow it even without a wildcard,
    // which keeps their order.
    bool is_literal = rest.empty();
    for (std::size_t i = 0; is_literal && i < text.size(); ++i) {
      const char c = text[i];
      // The escaped form of a wildcard character: "[" c "]".
      if (c == '[' && i + 2 < text.size() && text[i + 2] == ']' && std::string_view("*?[]").contains(text[i + 1])) {
        plain += text[i + 1];
        i += 2;
      } else if (std::string_view("*?[]").contains(c)) {
        is_literal = false;
      } else {
        plain += c;
      }
    }
    if (is_literal) {
      literal /= plain;
    } else {
      rest += rest.empty() ? text : "/" + text;
    }
  }
  return {literal, rest};
}

// The canonical form of the longest existing folder of the pattern's
// literal part, escaped, joined with the rest of the pattern.
std::optional<std::string> canonical_pattern(const fs::path& pattern) {
  const auto [literal, rest] = literal_prefix(pattern);
  const auto canonical = canonical_ancestor_form(literal);
  if (!canonical) return std::nullopt;
  // The canonical form is a plain path again, so its wildcard characters must be escaped anew
  // before it becomes pattern text.
  std::string text = GlobPattern::escape(canonical->string());
  if (!rest.empty()) text += (text.ends_with('/') ? "" : "/") + rest;
  return text;
}

std::expected<void, std::string> add_patterns(std::vector<GlobPattern>& patterns, const FsScopeEntry& entry) {
  if (!entry.path) return {};
  const fs::path written = rebuilt(*entry.path);
  std::vector<std::string> texts{written.string()};
  if (const auto canonical = canonical_pattern(written); canonical && *canonical != texts.front()) {
    texts.push_back(*canonical);
  }
  for (const auto& text : texts) {
    auto pattern = GlobPattern::compile(text);
    if (!pattern) return std::unexpected("invalid glob pattern: " + pattern.error());
    patterns.push_back(std::move(*pattern));
  }
  return {};
}

bool any_match(const std::vector<GlobPattern>& patterns, std::string_view path) {
  for (const auto& pattern : patterns) {
    if (pattern.matches_path(path)) return true;
  }
  return false;
}

bool has_parent_component(const fs::path& path) {
  for (const auto& part : path) {
    if (part == "..") return true;
  }
  return false;
}

}  // namespace

std::expected<FsScopeEntry, std::string> FsScopeEntry::read(const nlohmann::json& value) {
  return read(value, KnownFolders::from_environment());
}

std::expected<FsScopeEntry, std::string> FsScopeEntry::read(const nlohmann::json& value,
                                                            const KnownFolders& folders) {
  const nlohmann::json* text = &value;
  if (value.is_object()) {
    const auto member = value.find("path");
    text = member == value.end() ? nullptr : &*member;
  }
  if (text == nullptr || !text->is_string()) {
    return std::unexpected("a path entry must be a text or an object with a \"path\" text");
  }
  const auto& path = text->get_ref<const std::string&>();
  const auto slash = path.find('/');
  const std::string_view first = std::string_view(path).substr(0, slash);
  if (!is_path_variable(first)) return FsScopeEntry{fs::path(path)};

  const auto folder = variable_folder(first, folders, application_identifier);
  if (!folder) return FsScopeEntry{};
  fs::path pattern = GlobPattern::escape(folder->string());
  if (slash != std::string::npos && slash + 1 < path.size()) pattern /= path.substr(slash + 1);
  return FsScopeEntry{std::move(pattern)};
}

// Stops at the first pattern that does not compile, so the caller gets a complete scope or none.
// The pointers must not be null.
std::expected<PathScope, std::string> PathScope::build(const std::vector<const FsScopeEntry*>& allow,
                                                       const std::vector<const FsScopeEntry*>& deny) {
  PathScope scope;
  for (const auto* entry : allow) {
    if (auto added = add_patterns(scope.allow_, *entry); !added) return std::unexpected(added.error());
  }
  for (const auto* entry : deny) {
    if (auto added = add_patterns(scope.deny_, *entry); !added) return std::unexpected(added.error());
  }
  return scope;
}

void PathScope::allow_picked(const fs::path& picked) {
  std::string folder = picked.lexically_normal().string();
  while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
  const std::string escaped = GlobPattern::escape(folder);
  for (const auto& text : {escaped, escaped + (escaped.ends_with('/') ? "**" : "/**")}) {
    if (auto pattern = GlobPattern::compile(text)) allow_.push_back(std::move(*pattern));
  }
}

bool PathScope::denies(std::string_view path) const { return any_match(deny_, path); }
bool PathScope::allows(std::string_view path) const { return any_match(allow_, path); }

std::expected<PathScope, std::string> fs_call_scope(const ScopeLists<FsScopeEntry>& global,
                                                    const ScopeLists<FsScopeEntry>& command) {
  std::vector<const FsScopeEntry*> allow;
  std::vector<const FsScopeEntry*> deny;
  for (const auto& entry : global.allow) allow.push_back(&entry);
  for (const auto& entry : command.allow) allow.push_back(&entry);
  for (const auto& entry : global.deny) deny.push_back(&entry);
  for (const auto& entry : command.deny) deny.push_back(&entry);
  return PathScope::build(allow, deny);
}

std::expected<fs::path, std::string> read_path_argument(std::string_view text) {
  if (text.contains('\0')) return std::unexpected(std::string(nul_refusal));
  fs::path path(text);
  // A scheme of one letter is not taken as a URL, so "c:/x" stays a path, as does text that does
  // not parse.
  if (const auto url = Url::parse(text); url && url->scheme().size() > 1) {
    if (url->scheme() != "file" || !url->host() || !url->host()->empty()) {
      return std::unexpected("URL is not a valid path");
    }
    // The parser resolved "." and ".." segments, but an encoded "/" can
    // still make one.
    path = fs::path(percent_decode(url->path()));
    // Decoding can bring in a NUL byte, written "%00", that the first test could not see.
    if (path.native().contains('\0')) return std::unexpected(std::string(nul_refusal));
  }
  // Comes last so that it also sees ".." components that decoding produced.
  if (has_parent_component(path)) return std::unexpected(std::string(traversal_refusal));
  return path;
}

std::optional<std::string> path_to_test(const fs::path& path) {
  std::error_code error;
  fs::path tested = path;
  // symlink_status looks at the link itself, where status would follow it. Reading the link by
  // hand also covers one whose target does not exist, which canonical could not resolve.
  if (fs::is_symlink(fs::symlink_status(tested, error))) {
    const auto target = fs::read_symlink(tested, error);
    if (error) return std::nullopt;
    // A relative target counts from the link's folder: "/a/l" pointing to "../b" gives "/a/../b".
    tested = target.is_absolute() ? target : tested.parent_path() / target;
  }
  if (fs::exists(tested, error)) {
    if (auto canonical = fs::canonical(tested, error); !error) tested = std::move(canonical);
  }
  std::string text = tested.lexically_normal().string();
  // A pattern for "/data" does not match "/data/", so the trailing "/" is dropped, except from the
  // root.
  if (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

std::expected<void, std::string> check_fs_path(const fs::path& path, const PathScope& service_scope,
                                               const PathScope& call_scope) {
  if (path.native().contains('\0')) return std::unexpected(std::string(nul_refusal));
  const auto forbidden = std::unexpected("forbidden path: " + path.string());
  const auto tested = path_to_test(path);
  if (!tested) return forbidden;
  // Both deny lists come before either allow list, so an allowed pattern in one scope cannot
  // override a denial in the other. A path that matches nothing is refused.
  if (service_scope.denies(*tested) || call_scope.denies(*tested)) return forbidden;
  if (service_scope.allows(*tested) || call_scope.allows(*tested)) return {};
  return forbidden;
}

}  // namespace config
