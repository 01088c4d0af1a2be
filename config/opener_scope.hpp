#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "config/fs_scope.hpp"
#include "config/scope_lists.hpp"
#include "config/url_pattern.hpp"

namespace config {

// One entry of the opener's scope: a path (or a URL pattern) and which
// program may open it: unset (only the default program), any or none
// (a flag), or one program by name.
struct OpenerScopeEntry {
  std::optional<FsScopeEntry> path;
  std::optional<UrlPattern> url;
  std::variant<std::monostate, bool, std::string> program;

  // Reads {"path": text} or {"url": text}, with an optional "app" member.
  static std::expected<OpenerScopeEntry, std::string> read(const nlohmann::json& value);
};

// Tests a call that opens `path`, with the program it names if any. Refuses
// with "Not allowed to open path " + path (+ " with " + program).
std::expected<void, std::string> check_open_path(const std::filesystem::path& path,
                                                 const std::optional<std::string>& program,
                                                 const ScopeLists<OpenerScopeEntry>& command,
                                                 const ScopeLists<OpenerScopeEntry>& global);

}  // namespace config
