#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/glob_pattern.hpp"
#include "config/known_folders.hpp"
#include "config/scope_lists.hpp"

namespace config {

// One path entry of a file-system scope: a path pattern whose first
// component may be a path variable ("$APPCONFIG/*"). The variable's folder
// enters the pattern escaped, so that it matches only itself. An entry
// whose variable names a folder that cannot be determined has no path and
// allows and denies nothing.
struct FsScopeEntry {
  std::optional<std::filesystem::path> path;

  // Reads {"path": text} or a bare text, with the user's folders.
  static std::expected<FsScopeEntry, std::string> read(const nlohmann::json& value);
  static std::expected<FsScopeEntry, std::string> read(const nlohmann::json& value, const KnownFolders& folders);
};

// Compiled allow and deny patterns of paths. A path matches an entry when it
// matches the entry as written or below the canonical form of the entry's
// longest existing folder.
class PathScope {
 public:
  // Fails with "invalid glob pattern: " + the pattern's error.
  static std::expected<PathScope, std::string> build(const std::vector<const FsScopeEntry*>& allow,
                                                     const std::vector<const FsScopeEntry*>& deny);

  // Adds a folder that the user picked: the folder itself and everything
  // below, also for the root and a path written with a trailing "/".
  void allow_picked(const std::filesystem::path& picked);

  bool denies(std::string_view path) const;
  bool allows(std::string_view path) const;

 private:
  std::vector<GlobPattern> allow_;
  std::vector<GlobPattern> deny_;
};

// The call's scope: the global scope's entries first, then the command
// scope's.
std::expected<PathScope, std::string> fs_call_scope(const ScopeLists<FsScopeEntry>& global,
                                                    const ScopeLists<FsScopeEntry>& command);

// Reads a path argument of a file-system command: a "file:" URL becomes its
// path, any other URL is refused ("URL is not a valid path"), and a path
// with a NUL byte or a ".." component is refused before any scope is
// consulted.
std::expected<std::filesystem::path, std::string> read_path_argument(std::string_view text);

// The text of the refusal of a path that holds a NUL byte, which the system
// calls would take as its end.
inline constexpr std::string_view nul_refusal = "a path must not contain a NUL byte";

// The text of the refusal of a path with a ".." component.
inline constexpr std::string_view traversal_refusal =
    "unsafe path: cannot traverse directory, rewrite the path without the use of `../`";

// Tests a path against the service's own scope and the call's scope: a
// symbolic link is tested by its target and an existing path in its
// canonical form; a denied pattern of either scope refuses, else an allowed
// pattern of either accepts. Refuses with "forbidden path: " + path, and a
// path with a NUL byte with `nul_refusal`.
std::expected<void, std::string> check_fs_path(const std::filesystem::path& path, const PathScope& service_scope,
                                               const PathScope& call_scope);

// The path as it is tested: a link's target, an existing path's canonical
// form; none when a link cannot be read.
std::optional<std::string> path_to_test(const std::filesystem::path& path);

}  // namespace config
