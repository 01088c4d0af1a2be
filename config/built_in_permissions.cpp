/*
 * Turns constant tables of services, commands and scopes into the ResolvedPermissions record that
 * a permission table answers from. Each command of a row becomes one entry keyed by service and
 * command, and the row's scope id is the link to the scope lists added afterwards. The ids are
 * plain numbers repeated in the table and in the loops of built_in_permissions, so the two places
 * must be changed together. check_command_access later looks calls up by the same key format.
 */
#include "config/built_in_permissions.hpp"

#include <initializer_list>

#include "config/build_settings.hpp"
#include "base/fatal.hpp"

namespace config {
namespace {

// One row of the table: commands of one service that share a scope id. A service whose commands
// need different scopes takes several rows, as "fs" and "http" do.
struct ServiceGrants {
  std::string_view service;
  std::initializer_list<std::string_view> commands;
  // Key into command_scopes; nullopt for commands that carry no scope of their own.
  std::optional<std::uint64_t> scope_id;
};

const std::initializer_list<ServiceGrants> allowed = {
    {"app", {"identifier", "name", "platform_version", "version"}, std::nullopt},
    {"dialog", {"ask", "confirm", "message", "open", "save"}, std::nullopt},
    {"event", {"emit", "emit_to", "listen", "unlisten"}, std::nullopt},
    {"fs", {"exists", "fstat", "lstat", "read_dir", "size", "stat"}, 5},
    {"fs",
     {"copy_file", "create", "ftruncate", "mkdir", "remove", "rename", "truncate", "write", "write_file",
      "write_text_file"},
     6},
    {"http", {"fetch"}, 1},
    {"http", {"fetch_cancel"}, 2},
    {"http", {"fetch_read_body"}, 3},
    {"http", {"fetch_send"}, 4},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}, std::nullopt},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
      "text"},
     std::nullopt},
    {"opener", {"open_path"}, 7},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
     std::nullopt},
    {"process", {"exit", "restart"}, std::nullopt},
    {"resources", {"close"}, std::nullopt},
    {"shell", {"open"}, std::nullopt},
    {"store",
     {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save",
      "set", "values"},
     std::nullopt},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
     std::nullopt},
    {"updater", {"check", "download", "download_and_install", "install"}, std::nullopt},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}, std::nullopt},
    {"window",
     {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "hide", "inner_position",
      "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
      "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
      "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
      "scale_factor", "set_size", "theme", "title"},
     std::nullopt},
};

// The HTTP allow list: the development server, then the hosts below each of
// the service's two domains.
constexpr ScopeMember dev_server[] = {{"url", ScopeValue::text(build_settings::dev_server_pattern)}};
constexpr ScopeMember service_hosts[] = {{"url", ScopeValue::text(build_settings::service_hosts_pattern)}};
constexpr ScopeMember second_service_hosts[] = {
    {"url", ScopeValue::text(build_settings::second_service_hosts_pattern)}};
// Each entry is a map with a single "url" member whose pattern comes from the build settings. The
// four HTTP command scopes share this array, so a change here reaches all of them.
constexpr ScopeValue http_allow[] = {ScopeValue::map(dev_server), ScopeValue::map(service_hosts),
                                     ScopeValue::map(second_service_hosts)};

constexpr ScopeMember every_path[] = {{"path", ScopeValue::text("**")}};
// Shared by scopes 5, 6 and 7, so narrowing it for one of them takes a separate array.
constexpr ScopeValue any_path_allow[] = {ScopeValue::map(every_path)};

// The global "fs" scope, duplicates as stored.
constexpr ScopeMember fs_global_paths[][1] = {
    {{"path", ScopeValue::text("**")}},
    {{"path", ScopeValue::text("$APPCONFIG")}},
    {{"path", ScopeValue::text("$APPDATA")}},
    {{"path", ScopeValue::text("$APPLOCALDATA")}},
    {{"path", ScopeValue::text("$APPCACHE")}},
    {{"path", ScopeValue::text("$APPLOG")}},
    {{"path", ScopeValue::text("**")}},
    {{"path", ScopeValue::text("$APPCONFIG")}},
    {{"path", ScopeValue::text("$APPCONFIG/*")}},
    {{"path", ScopeValue::text("$APPDATA")}},
    {{"path", ScopeValue::text("$APPDATA/*")}},
    {{"path", ScopeValue::text("$APPLOCALDATA")}},
    {{"path", ScopeValue::text("$APPLOCALDATA/*")}},
    {{"path", ScopeValue::text("$APPCACHE")}},
    {{"path", ScopeValue::text("$APPCACHE/*")}},
    {{"path", ScopeValue::text("$APPLOG")}},
    {{"path", ScopeValue::text("$APPLOG/*")}},
};
// Wraps each of the 17 rows above as its own map, by index. A path added above reaches the scope
// only when its index is added here as well; rows 0 and 6 are both "**".
constexpr ScopeValue fs_global_allow[] = {
    ScopeValue::map(fs_global_paths[0]),
    ScopeValue::map(fs_global_paths[1]),
    ScopeValue::map(fs_global_paths[2]),
    ScopeValue::map(fs_global_paths[3]),
    ScopeValue::map(fs_global_paths[4]),
    ScopeValue::map(fs_global_paths[5]),
    ScopeValue::map(fs_global_paths[6]),
    ScopeValue::map(fs_global_paths[7]),
    ScopeValue::map(fs_global_paths[8]),
    ScopeValue::map(fs_global_paths[9]),
    ScopeValue::map(fs_global_paths[10]),
    ScopeValue::map(fs_global_paths[11]),
    ScopeValue::map(fs_global_paths[12]),
    ScopeValue::map(fs_global_paths[13]),
    ScopeValue::map(fs_global_paths[14]),
    ScopeValue::map(fs_global_paths[15]),
    ScopeValue::map(fs_global_paths[16]),
};

}  // namespace

// Expands the rows into single commands first, then adds the scopes their ids refer to, the global
// scope and the lookup switch.
ResolvedPermissions built_in_permissions() {
  ResolvedPermissions resolved;
  for (const auto& group : allowed) {
    for (const auto command : group.commands) {
      CommandGrant grant;
      // The pattern is compiled anew for each command, so every grant has its own; expect turns a
      // failed compile into a fatal error.
      grant.window_patterns.push_back(base::expect(GlobPattern::compile("main")));
      grant.scope_id = group.scope_id;
      // Service "fs" and command "exists" give the key "plugin:fs|exists", here with scope id 5.
      // CommandGrant has to stay copyable, because the braces form an initializer list and the
      // vector copies its elements from it.
      resolved.allowed_commands.emplace("plugin:" + std::string(group.service) + "|" + std::string(command),
                                        std::vector<CommandGrant>{std::move(grant)});
    }
  }
  // Ids 1 to 4 belong to the four "http" rows, one command each; the second list of each scope
  // stays empty.
  for (std::uint64_t id = 1; id <= 4; ++id) resolved.command_scopes.emplace(id, CommandScope{http_allow, {}});
  // Id 5 serves the "fs" commands that query, 6 those that change files, and 7 the opener's
  // "open_path".
  for (std::uint64_t id = 5; id <= 7; ++id) resolved.command_scopes.emplace(id, CommandScope{any_path_allow, {}});
  resolved.global_scopes.emplace("fs", GlobalScope{fs_global_allow, {}});
  // With this off, check_command_access lets a key without the "plugin:" prefix through when no
  // grant is found, so the application's own commands need no row in the table.
  resolved.app_command_lookup = false;
  return resolved;
}

}  // namespace config
