/*
 * Reads opener entries from JSON and decides whether a path may be opened with a given program.
 * The command's own lists and the global lists are pooled for the decision. A call passes only if
 * the pooled path scope admits the path and some allow entry accepts the program.
 */
#include "config/opener_scope.hpp"

#include <algorithm>

namespace config {
namespace {

// An entry without "app" accepts only a call that names no program. True accepts every call and
// false none, with or without a program; a name must be equal, so "editor" doesn't accept
// "editor2".
bool accepts_program(const OpenerScopeEntry& entry, const std::optional<std::string>& program) {
  if (std::holds_alternative<std::monostate>(entry.program)) return !program;
  if (const bool* any = std::get_if<bool>(&entry.program)) return *any;
  return program && *program == std::get<std::string>(entry.program);
}

// Stores pointers into `entries`, which must outlive `paths`. Entries for a URL are passed over.
void collect_paths(const std::vector<OpenerScopeEntry>& entries, std::vector<const FsScopeEntry*>& paths) {
  for (const auto& entry : entries) {
    if (entry.path) paths.push_back(&*entry.path);
  }
}

}  // namespace

std::expected<OpenerScopeEntry, std::string> OpenerScopeEntry::read(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("an opener entry must be an object");
  OpenerScopeEntry entry;
  // "path" takes precedence: if it is present, "url" isn't looked at, and an unreadable path is an
  // error rather than a reason to try the URL.
  if (const auto path = value.find("path"); path != value.end()) {
    auto read = FsScopeEntry::read(*path);
    if (!read) return std::unexpected(read.error());
    entry.path = std::move(*read);
  } else if (const auto url = value.find("url"); url != value.end() && url->is_string()) {
    auto pattern = UrlPattern::parse(url->get_ref<const std::string&>());
    if (!pattern) return std::unexpected(pattern.error());
    entry.url = std::move(*pattern);
  } else {
    return std::unexpected("an opener entry must have a \"path\" or a \"url\" text");
  }
  // Without "app", program stays monostate. A JSON null is refused, not treated as absent.
  if (const auto app = value.find("app"); app != value.end()) {
    if (app->is_boolean()) {
      entry.program = app->get<bool>();
    } else if (app->is_string()) {
      entry.program = app->get<std::string>();
    } else {
      return std::unexpected("\"app\" must be true, false or a program name");
    }
  }
  return entry;
}

std::expected<void, std::string> check_open_path(const std::filesystem::path& path,
                                                 const std::optional<std::string>& program,
                                                 const ScopeLists<OpenerScopeEntry>& command,
                                                 const ScopeLists<OpenerScopeEntry>& global) {
  // Comes first because system calls that take C strings would end the path at the NUL, and so act
  // on another path than the one tested.
  if (path.native().contains('\0')) return std::unexpected(std::string(nul_refusal));
  std::string refusal = "Not allowed to open path " + path.string();
  if (program) refusal += " with " + *program;

  std::vector<const FsScopeEntry*> allow;
  std::vector<const FsScopeEntry*> deny;
  collect_paths(command.allow, allow);
  collect_paths(global.allow, allow);
  // A deny entry from either list binds allow entries from both.
  collect_paths(command.deny, deny);
  collect_paths(global.deny, deny);
  const auto scope = PathScope::build(allow, deny);
  if (!scope) return std::unexpected(scope.error());

  const auto tested = path_to_test(path);
  // Deny is tested before allow, so it wins when both match. A path that yields nothing to test is
  // refused as well.
  if (!tested || scope->denies(*tested) || !scope->allows(*tested)) return std::unexpected(refusal);
  const auto accepts = [&](const OpenerScopeEntry& entry) { return accepts_program(entry, program); };
  if (!std::ranges::any_of(command.allow, accepts) && !std::ranges::any_of(global.allow, accepts)) {
    return std::unexpected(refusal);
  }
  return {};
}

}  // namespace config
