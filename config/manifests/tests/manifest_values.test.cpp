/*
 * Checks chosen values of the built permission manifests against literal expectations. Four tests
 * walk tables of rows: a row gives a manifest key, two lookup helpers fetch the data from one
 * shared map, and the result is compared as text, order included. Three tests sweep the whole fs
 * manifest instead and check its group names, how often groups name each scope entry, and the
 * number of paths. The tests only read the shared map, so they do not depend on each other's
 * order.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "config/manifests/manifests.hpp"

namespace config {
namespace {

using Texts = std::vector<std::string_view>;

// Copies the views into a vector because std::span has no operator==, while vectors compare
// element by element. The views still point at the original characters, which must outlive the
// result.
Texts texts(std::span<const std::string_view> list) { return {list.begin(), list.end()}; }

// The map is built on the first call and kept until the program ends, so the references returned
// here stay usable in every test. A missing key throws, which gtest reports as a failure of the
// running test.
const PermissionManifest& manifest(std::string_view key) {
  static const ManifestMap manifests = permission_manifests();
  const PermissionManifest* found = manifests.find(key);
  if (found == nullptr) throw std::out_of_range(std::string(key));
  return *found;
}

// An unknown key throws inside manifest(), an unknown identifier here. Only permissions are
// searched, so asking for a group such as fs deny-default throws.
const PermissionEntry& entry(std::string_view key, std::string_view identifier) {
  const PermissionEntry* found = manifest(key).permissions.find(identifier);
  if (found == nullptr) throw std::out_of_range(std::string(identifier));
  return *found;
}

// groups selects permission_groups when true and permissions when false, which lets fs have a row
// for each of its two maps.
struct MapEnds {
  std::string_view key;
  bool groups;
  std::string_view first;
  std::string_view last;
};

// In an ordered map the two ends bound all other keys, so a stray key that sorts outside them
// shows up without listing the whole map. For store the ends are allow-clear and deny-values,
// since the allow- keys sort before the deny- keys.
TEST(ManifestValues, FirstAndLastKeysOfTheLargeMaps) {
  const MapEnds cases[] = {
      {"core:app", false, "allow-app-hide", "deny-version"},
      {"core:menu", false, "allow-append", "deny-text"},
      {"core:tray", false, "allow-get-by-id", "deny-set-visible"},
      {"core:webview", false, "allow-clear-all-browsing-data", "deny-webview-size"},
      {"core:window", false, "allow-available-monitors", "deny-unminimize"},
      {"dialog", false, "allow-ask", "deny-save"},
      {"fs", false, "allow-copy-file", "write-files"},
      {"fs", true, "allow-app-meta", "deny-default"},
      {"opener", false, "allow-default-urls", "deny-reveal-item-in-dir"},
      {"os", false, "allow-arch", "deny-version"},
      {"store", false, "allow-clear", "deny-values"},
  };
  for (const MapEnds& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.groups ? " groups" : " permissions"));
    const PermissionManifest& m = manifest(c.key);
    std::string_view first =
        c.groups ? m.permission_groups.begin()->key : m.permissions.begin()->key;
    // end() is one past the last element, so this step back needs a map with at least one key.
    std::string_view last =
        c.groups ? (m.permission_groups.end() - 1)->key : (m.permissions.end() - 1)->key;
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

// A row states both lists, so it also says which one must stay empty: allow-set-size expects
// set_size in allowed and nothing in denied, deny-set-size the reverse.
struct EntryCommands {
  std::string_view key;
  std::string_view identifier;
  Texts allowed;
  Texts denied;
};

// The rows cover several shapes of entry. A plain pair such as allow-app-hide and deny-app-hide
// holds its one command. fs allow-write-file allows write_file, open and write, while its deny
// twin names write_file alone. create-app-specific-dirs names the entry scope-app-index beside a
// command, and fs scope has both lists empty.
TEST(ManifestValues, CommandListsOfEntries) {
  const EntryCommands cases[] = {
      {"core:app", "allow-app-hide", {"app_hide"}, {}},
      {"core:app", "deny-app-hide", {}, {"app_hide"}},
      {"core:app", "allow-platform-version", {"platform_version"}, {}},
      {"core:menu", "allow-set-as-windows-menu-for-nsapp", {"set_as_windows_menu_for_nsapp"}, {}},
      {"core:window", "allow-set-size", {"set_size"}, {}},
      {"core:window", "deny-set-size", {}, {"set_size"}},
      {"core:window", "deny-set-visible-on-all-workspaces", {}, {"set_visible_on_all_workspaces"}},
      {"updater", "deny-download-and-install", {}, {"download_and_install"}},
      {"opener", "allow-default-urls", {}, {}},
      {"fs", "allow-write-file", {"write_file", "open", "write"}, {}},
      {"fs", "deny-write-file", {}, {"write_file"}},
      {"fs",
       "allow-read-text-file-lines",
       {"read_text_file_lines", "read_text_file_lines_next"},
       {}},
      {"fs", "deny-read-text-file-lines", {}, {"read_text_file_lines"}},
      {"fs", "allow-read-text-file-lines-next", {"read_text_file_lines_next"}, {}},
      {"fs", "create-app-specific-dirs", {"mkdir", "scope-app-index"}, {}},
      {"fs",
       "read-app-specific-dirs-recursive",
       {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next", "exists", "scope-app-recursive"},
       {}},
      {"fs", "read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}, {}},
      {"fs",
       "write-all",
       {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write",
        "write_file", "write_text_file"},
       {}},
      {"fs", "scope", {}, {}},
      {"fs", "deny-webview-data-linux", {}, {}},
      {"fs", "deny-webview-data-windows", {}, {}},
  };
  for (const EntryCommands& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::string(c.identifier));
    const PermissionEntry& e = entry(c.key, c.identifier);
    // Vector equality compares by position, so the stored order counts: read-meta must give
    // read_dir before stat, although its list is not sorted.
    EXPECT_EQ(texts(e.allowed_commands), c.allowed);
    EXPECT_EQ(texts(e.denied_commands), c.denied);
  }
}

struct GroupMembers {
  std::string_view key;
  std::string_view identifier;  // "default" for the default group
  Texts members;
};

// Member order is part of the expectation and is not alphabetical: core:app expects allow-version
// before allow-name. Members with a colon, such as core:window:default, point into another
// manifest, while the fs default group names deny-default, a group of its own manifest.
TEST(ManifestValues, GroupMembersInStoredOrder) {
  const GroupMembers cases[] = {
      {"core",
       "default",
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app",
       "default",
       {"allow-version", "allow-name", "allow-platform-version", "allow-identifier"}},
      {"core:webview",
       "default",
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"}},
      {"core:window", "default", {"allow-get-all-windows",    "allow-scale-factor",
                                  "allow-inner-position",     "allow-outer-position",
                                  "allow-inner-size",         "allow-outer-size",
                                  "allow-is-fullscreen",      "allow-is-minimized",
                                  "allow-is-maximized",       "allow-is-focused",
                                  "allow-is-decorated",       "allow-is-resizable",
                                  "allow-is-maximizable",     "allow-is-minimizable",
                                  "allow-is-closable",        "allow-is-visible",
                                  "allow-is-enabled",         "allow-title",
                                  "allow-current-monitor",    "allow-primary-monitor",
                                  "allow-monitor-from-point", "allow-available-monitors",
                                  "allow-cursor-position",    "allow-theme",
                                  "allow-is-always-on-top",   "allow-internal-toggle-maximize"}},
      {"dialog",
       "default",
       {"allow-ask", "allow-confirm", "allow-message", "allow-save", "allow-open"}},
      {"fs",
       "default",
       {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}},
      {"opener", "default", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
      {"shell", "default", {"allow-open"}},
      {"store",
       "default",
       {"allow-load", "allow-get-store", "allow-set", "allow-get", "allow-has", "allow-delete",
        "allow-clear", "allow-reset", "allow-keys", "allow-values", "allow-entries", "allow-length",
        "allow-reload", "allow-save"}},
      {"fs", "deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}},
      {"fs", "allow-app-meta", {"read-meta", "scope-app-index"}},
      {"fs", "allow-app-meta-recursive", {"read-meta", "scope-app-recursive"}},
      {"fs", "allow-app-read", {"read-all", "scope-app"}},
      {"fs", "allow-app-write-recursive", {"write-all", "scope-app-recursive"}},
      {"fs", "allow-temp-read", {"read-all", "scope-temp"}},
      {"fs", "allow-temp-write", {"write-all", "scope-temp"}},
      {"fs", "allow-download-meta", {"read-meta", "scope-download-index"}},
      {"fs", "allow-download-meta-recursive", {"read-meta", "scope-download-recursive"}},
      {"fs", "allow-download-read", {"read-all", "scope-download"}},
      {"fs", "allow-download-read-recursive", {"read-all", "scope-download-recursive"}},
      {"fs", "allow-download-write", {"write-all", "scope-download"}},
      {"fs", "allow-download-write-recursive", {"write-all", "scope-download-recursive"}},
  };
  for (const GroupMembers& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::string(c.identifier));
    const PermissionManifest& m = manifest(c.key);
    // The default group is held in its own field and not among permission_groups, so it needs a
    // separate path. On the other path, null means that the identifier is absent.
    const PermissionGroup* group =
        c.identifier == "default" ? &*m.default_group : m.permission_groups.find(c.identifier);
    // Has to be fatal, because the next lines dereference the pointer. It leaves the whole test,
    // so later rows are not examined in that run.
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->identifier, c.identifier);
    EXPECT_EQ(texts(group->members), c.members);
  }
}

// The list is 25 folder words times six suffixes, plus deny-default, in byte order. A hyphen sorts
// before letters, so allow-temp-write-recursive comes before allow-template-meta. A new folder
// word adds six lines here and changes the counts in the tests below.
TEST(ManifestValues, FileSystemGroupIdentifiersInMapOrder) {
  const Texts expected = {
      "allow-app-meta",
      "allow-app-meta-recursive",
      "allow-app-read",
      "allow-app-read-recursive",
      "allow-app-write",
      "allow-app-write-recursive",
      "allow-appcache-meta",
      "allow-appcache-meta-recursive",
      "allow-appcache-read",
      "allow-appcache-read-recursive",
      "allow-appcache-write",
      "allow-appcache-write-recursive",
      "allow-appconfig-meta",
      "allow-appconfig-meta-recursive",
      "allow-appconfig-read",
      "allow-appconfig-read-recursive",
      "allow-appconfig-write",
      "allow-appconfig-write-recursive",
      "allow-appdata-meta",
      "allow-appdata-meta-recursive",
      "allow-appdata-read",
      "allow-appdata-read-recursive",
      "allow-appdata-write",
      "allow-appdata-write-recursive",
      "allow-applocaldata-meta",
      "allow-applocaldata-meta-recursive",
      "allow-applocaldata-read",
      "allow-applocaldata-read-recursive",
      "allow-applocaldata-write",
      "allow-applocaldata-write-recursive",
      "allow-applog-meta",
      "allow-applog-meta-recursive",
      "allow-applog-read",
      "allow-applog-read-recursive",
      "allow-applog-write",
      "allow-applog-write-recursive",
      "allow-audio-meta",
      "allow-audio-meta-recursive",
      "allow-audio-read",
      "allow-audio-read-recursive",
      "allow-audio-write",
      "allow-audio-write-recursive",
      "allow-cache-meta",
      "allow-cache-meta-recursive",
      "allow-cache-read",
      "allow-cache-read-recursive",
      "allow-cache-write",
      "allow-cache-write-recursive",
      "allow-config-meta",
      "allow-config-meta-recursive",
      "allow-config-read",
      "allow-config-read-recursive",
      "allow-config-write",
      "allow-config-write-recursive",
      "allow-data-meta",
      "allow-data-meta-recursive",
      "allow-data-read",
      "allow-data-read-recursive",
      "allow-data-write",
      "allow-data-write-recursive",
      "allow-desktop-meta",
      "allow-desktop-meta-recursive",
      "allow-desktop-read",
      "allow-desktop-read-recursive",
      "allow-desktop-write",
      "allow-desktop-write-recursive",
      "allow-document-meta",
      "allow-document-meta-recursive",
      "allow-document-read",
      "allow-document-read-recursive",
      "allow-document-write",
      "allow-document-write-recursive",
      "allow-download-meta",
      "allow-download-meta-recursive",
      "allow-download-read",
      "allow-download-read-recursive",
      "allow-download-write",
      "allow-download-write-recursive",
      "allow-exe-meta",
      "allow-exe-meta-recursive",
      "allow-exe-read",
      "allow-exe-read-recursive",
      "allow-exe-write",
      "allow-exe-write-recursive",
      "allow-font-meta",
      "allow-font-meta-recursive",
      "allow-font-read",
      "allow-font-read-recursive",
      "allow-font-write",
      "allow-font-write-recursive",
      "allow-home-meta",
      "allow-home-meta-recursive",
      "allow-home-read",
      "allow-home-read-recursive",
      "allow-home-write",
      "allow-home-write-recursive",
      "allow-localdata-meta",
      "allow-localdata-meta-recursive",
      "allow-localdata-read",
      "allow-localdata-read-recursive",
      "allow-localdata-write",
      "allow-localdata-write-recursive",
      "allow-log-meta",
      "allow-log-meta-recursive",
      "allow-log-read",
      "allow-log-read-recursive",
      "allow-log-write",
      "allow-log-write-recursive",
      "allow-picture-meta",
      "allow-picture-meta-recursive",
      "allow-picture-read",
      "allow-picture-read-recursive",
      "allow-picture-write",
      "allow-picture-write-recursive",
      "allow-public-meta",
      "allow-public-meta-recursive",
      "allow-public-read",
      "allow-public-read-recursive",
      "allow-public-write",
      "allow-public-write-recursive",
      "allow-resource-meta",
      "allow-resource-meta-recursive",
      "allow-resource-read",
      "allow-resource-read-recursive",
      "allow-resource-write",
      "allow-resource-write-recursive",
      "allow-runtime-meta",
      "allow-runtime-meta-recursive",
      "allow-runtime-read",
      "allow-runtime-read-recursive",
      "allow-runtime-write",
      "allow-runtime-write-recursive",
      "allow-temp-meta",
      "allow-temp-meta-recursive",
      "allow-temp-read",
      "allow-temp-read-recursive",
      "allow-temp-write",
      "allow-temp-write-recursive",
      "allow-template-meta",
      "allow-template-meta-recursive",
      "allow-template-read",
      "allow-template-read-recursive",
      "allow-template-write",
      "allow-template-write-recursive",
      "allow-video-meta",
      "allow-video-meta-recursive",
      "allow-video-read",
      "allow-video-read-recursive",
      "allow-video-write",
      "allow-video-write-recursive",
      "deny-default",
  };
  // 25 x 6 + 1 = 151. Stopping here tells a slip in the literal list apart from a difference in
  // the manifest.
  ASSERT_EQ(expected.size(), 151u);
  Texts actual;
  // Keys are taken as the map yields them; sorting them here would hide a wrong order.
  for (const auto& [identifier, group] : manifest("fs").permission_groups)
    actual.push_back(identifier);
  EXPECT_EQ(actual, expected);
}

// Counts how often the fs groups name each member, then derives the expected count from a scope
// entry's ending. Of a folder's six groups, -meta uses the -index scope, the three recursive
// groups share the -recursive scope, and -read and -write share the plain one, which gives 1, 3
// and 2.
TEST(ManifestValues, FileSystemGroupsNameEveryScopeEntryByItsEnding) {
  std::map<std::string_view, int> times_named;
  for (const auto& [identifier, group] : manifest("fs").permission_groups) {
    for (std::string_view member : group.members) ++times_named[member];
  }
  // 75 folder scopes, read-meta, read-all, write-all and the two deny-webview-data entries make
  // 80. This has to run before the lookups below, because operator[] adds a missing key and would
  // raise the size.
  EXPECT_EQ(times_named.size(), 80u);
  // Each of the 25 folders has a plain and a recursive group for each kind of access, hence 50.
  EXPECT_EQ(times_named["read-meta"], 50);
  EXPECT_EQ(times_named["read-all"], 50);
  EXPECT_EQ(times_named["write-all"], 50);
  std::size_t scope_entries = 0;
  for (const auto& [identifier, entry] : manifest("fs").permissions) {
    // The hyphen matters: the entry called just scope is named by no group and would fail the
    // count.
    if (!identifier.starts_with("scope-")) continue;
    ++scope_entries;
    // scope-app-index expects 1, scope-app-recursive 3 and scope-app 2. A name with neither ending
    // takes the last case, so a new ending would need its own branch.
    const int expected = identifier.ends_with("-index")       ? 1
                         : identifier.ends_with("-recursive") ? 3
                                                              : 2;
    EXPECT_EQ(times_named[identifier], expected) << identifier;
  }
  // Three scopes for each of 25 folders. The total catches a scope entry missing from permissions,
  // which the loop cannot see.
  EXPECT_EQ(scope_entries, 75u);
}

struct ScopeTexts {
  std::string_view key;
  std::string_view identifier;
  std::string_view member;
  Texts values;
};

// An -index scope holds the folder alone, the plain scope adds a pattern ending in one star, and
// the -recursive scope one ending in two stars. The app scopes do this for five folders, each
// followed directly by its own pattern, which gives 5, 10 and 10 values.
TEST(ManifestValues, ScopeValuesInStoredOrder) {
  const ScopeTexts cases[] = {
      {"fs",
       "scope-app",
       "path",
       {"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA", "$APPLOCALDATA/*",
        "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}},
      {"fs",
       "scope-app-index",
       "path",
       {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}},
      {"fs",
       "scope-app-recursive",
       "path",
       {"$APPCONFIG", "$APPCONFIG/**", "$APPDATA", "$APPDATA/**", "$APPLOCALDATA",
        "$APPLOCALDATA/**", "$APPCACHE", "$APPCACHE/**", "$APPLOG", "$APPLOG/**"}},
      {"fs", "scope-desktop", "path", {"$DESKTOP", "$DESKTOP/*"}},
      {"fs", "scope-desktop-index", "path", {"$DESKTOP"}},
      {"fs", "scope-desktop-recursive", "path", {"$DESKTOP", "$DESKTOP/**"}},
      {"fs", "scope-applocaldata-recursive", "path", {"$APPLOCALDATA", "$APPLOCALDATA/**"}},
      {"fs", "scope-log", "path", {"$LOG", "$LOG/*"}},
      {"fs", "scope-video-index", "path", {"$VIDEO"}},
      {"opener", "allow-default-urls", "url", {"mailto:*", "tel:*", "http://*", "https://*"}},
  };
  for (const ScopeTexts& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::string(c.identifier));
    const PermissionEntry& e = entry(c.key, c.identifier);
    ASSERT_TRUE(e.scope_allow.has_value());
    Texts actual;
    for (const ScopeValue& value : *e.scope_allow) {
      // find gives null for a missing member and also for a value that is no map, so the assertion
      // covers both before as_text is reached.
      const ScopeValue* text = value.find(c.member);
      ASSERT_NE(text, nullptr);
      actual.push_back(text->as_text());
    }
    EXPECT_EQ(actual, c.values);
    // Even an empty deny scope would fail here, since only its presence is tested.
    EXPECT_FALSE(e.scope_deny.has_value());
  }
}

// Counts the paths with and without repeats. 24 folders with 1 + 2 + 2 paths give 120, and the app
// scopes add 5 + 10 + 10, which makes 145. The app paths repeat those of five other folders, so 24
// x 3 = 72 distinct ones remain.
TEST(ManifestValues, FileSystemPathValuesCount) {
  std::size_t values = 0;
  std::set<std::string_view> distinct;
  for (const auto& [identifier, e] : manifest("fs").permissions) {
    if (!e.scope_allow) continue;
    for (const ScopeValue& value : *e.scope_allow) {
      ++values;
      distinct.insert(value.find("path")->as_text());
    }
  }
  EXPECT_EQ(values, 145u);
  EXPECT_EQ(distinct.size(), 72u);
}

}  // namespace
}  // namespace config
