/*
 * Walks the program's built-in manifests and checks the rules that hold across them: key order,
 * matching identifiers, which optional fields are present, and that group members refer to
 * something real. Each test obtains the manifests itself and keeps its own counts, so the tests
 * can run in any order. Small helpers decide one question for one map, member or entry, and the
 * tests apply them to all the data. The fixed totals must be updated when entries are added or
 * removed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "config/manifests/manifests.hpp"

namespace config {
namespace {

// Byte order written out on its own, so the test does not lean on the
// comparison the maps use.
bool bytes_before(std::string_view a, std::string_view b) {
  // Plain char may be signed. The byte 0xC3 would then be -61 and sort before "a" (97), while as
  // an unsigned byte it is 195 and sorts after it.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// Works for the manifest maps and for the members of a scope map alike, since it needs only
// iteration and a `key` in each item. Equal neighbours fail too, because neither comes before the
// other, so duplicates are caught.
template <typename Map>
void expect_strictly_ascending(const Map& map, const std::string& where) {
  // Null until the first item has been seen, so a map with no items or just one passes. Later it
  // points at a key inside the map's own array, which is why the loop must bind items by
  // reference.
  const auto* previous = static_cast<const std::string_view*>(nullptr);
  for (const auto& item : map) {
    if (previous != nullptr) {
      EXPECT_TRUE(bytes_before(*previous, item.key)) << where << ": " << item.key;
    }
    previous = &item.key;
  }
}

// Descends through lists and maps to any depth, so a map nested in another value is checked as
// well. Other kinds hold no keys and end the recursion.
void expect_scope_maps_ascending(const ScopeValue& value, const std::string& where) {
  if (value.kind() == ScopeValue::Kind::list) {
    for (const ScopeValue& item : value.as_list()) expect_scope_maps_ascending(item, where);
  } else if (value.kind() == ScopeValue::Kind::map) {
    expect_strictly_ascending(value.as_map(), where);
    for (const ScopeMember& member : value.as_map())
      expect_scope_maps_ascending(member.value, where);
  }
}

TEST(ManifestInvariants, EveryMapIteratesInStrictlyAscendingByteOrder) {
  const ManifestMap manifests = permission_manifests();
  expect_strictly_ascending(manifests, "manifests");
  for (const auto& [key, manifest] : manifests) {
    expect_strictly_ascending(manifest.permissions, std::string(key) + " permissions");
    expect_strictly_ascending(manifest.permission_groups, std::string(key) + " groups");
    for (const auto& [identifier, entry] : manifest.permissions) {
      // Most entries have no scope, and the optional may be dereferenced only when it holds one.
      if (!entry.scope_allow) continue;
      for (const ScopeValue& value : *entry.scope_allow) {
        expect_scope_maps_ascending(value, std::string(identifier));
      }
    }
  }
}

TEST(ManifestInvariants, KeysEqualIdentifiersAndNoMapHoldsDefault) {
  for (const auto& [key, manifest] : permission_manifests()) {
    SCOPED_TRACE(key);
    // This lookup is a binary search and could miss a key that is out of order, so the loops below
    // also compare each key with "default".
    EXPECT_EQ(manifest.permissions.find("default"), nullptr);
    EXPECT_EQ(manifest.permission_groups.find("default"), nullptr);
    for (const auto& [identifier, entry] : manifest.permissions) {
      EXPECT_EQ(identifier, entry.identifier);
      EXPECT_NE(identifier, "default");
    }
    for (const auto& [identifier, group] : manifest.permission_groups) {
      EXPECT_EQ(identifier, group.identifier);
      EXPECT_NE(identifier, "default");
    }
  }
}

TEST(ManifestInvariants, EntriesHaveNoDescriptionAndGroupsAnEmptyOne) {
  for (const auto& [key, manifest] : permission_manifests()) {
    SCOPED_TRACE(key);
    // The lines below dereference the optional, so the test must stop here if the group is absent.
    ASSERT_TRUE(manifest.default_group.has_value());
    EXPECT_EQ(manifest.default_group->identifier, "default");
    EXPECT_TRUE(manifest.default_group->description.empty());
    for (const auto& [identifier, group] : manifest.permission_groups) {
      EXPECT_TRUE(group.description.empty()) << identifier;
    }
    for (const auto& [identifier, entry] : manifest.permissions) {
      // An entry's description must be absent, whereas a group's is a plain text that is present
      // but empty.
      EXPECT_FALSE(entry.description.has_value()) << identifier;
    }
  }
}

TEST(ManifestInvariants, OnlyScopedEntriesCarryAScopeAndNothingElseIsPresent) {
  std::size_t scoped = 0;
  for (const auto& [key, manifest] : permission_manifests()) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(manifest.global_scope_schema.has_value());
    for (const auto& [identifier, entry] : manifest.permissions) {
      EXPECT_FALSE(entry.scope_deny.has_value()) << identifier;
      EXPECT_FALSE(entry.platforms.has_value()) << identifier;
      EXPECT_FALSE(entry.version.has_value()) << identifier;
      // Two shapes of entry carry a scope: those of "fs" whose identifier starts with "scope-",
      // and one single entry of "opener". A new scoped entry elsewhere must be added to this
      // condition.
      const bool is_scope_entry = (key == "fs" && identifier.starts_with("scope-")) ||
                                  (key == "opener" && identifier == "allow-default-urls");
      // Checks both directions: a scope where none belongs fails just as a missing one does.
      // Stopping on failure also protects the dereferences below.
      ASSERT_EQ(entry.scope_allow.has_value(), is_scope_entry) << identifier;
      if (!is_scope_entry) continue;
      ++scoped;
      EXPECT_TRUE(entry.allowed_commands.empty()) << identifier;
      EXPECT_TRUE(entry.denied_commands.empty()) << identifier;
      EXPECT_FALSE(entry.scope_allow->empty()) << identifier;
      const std::string_view member = key == "fs" ? "path" : "url";
      for (const ScopeValue& value : *entry.scope_allow) {
        ASSERT_EQ(value.kind(), ScopeValue::Kind::map) << identifier;
        // With exactly one member, finding the expected key on the next line proves that the map
        // holds nothing else.
        ASSERT_EQ(value.as_map().size(), 1u) << identifier;
        ASSERT_NE(value.find(member), nullptr) << identifier;
        EXPECT_EQ(value.find(member)->kind(), ScopeValue::Kind::text) << identifier;
      }
    }
  }
  // 75 entries of "fs" and one of "opener".
  EXPECT_EQ(scoped, 76u);
}

// A bare identifier names an entry or group of the same manifest; "KEY:ID"
// names the default group, an entry or a group of the manifest KEY.
bool resolves(const ManifestMap& manifests, const PermissionManifest& own,
              std::string_view member) {
  // Manifest keys can contain a colon themselves, so the split is at the last one:
  // "core:window:default" gives the key "core:window" and the identifier "default". Splitting at
  // the first would look up "core" instead.
  const std::size_t colon = member.rfind(':');
  const PermissionManifest* target = &own;
  std::string_view identifier = member;
  if (colon != std::string_view::npos) {
    target = manifests.find(member.substr(0, colon));
    identifier = member.substr(colon + 1);
    if (target == nullptr) return false;
    // The default group is in neither map, so the lookups below would not find it. A bare
    // "default" does not get this treatment and does not resolve.
    if (identifier == "default") return target->default_group.has_value();
  }
  return target->permissions.contains(identifier) || target->permission_groups.contains(identifier);
}

TEST(ManifestInvariants, EveryGroupMemberNamesSomethingThatExists) {
  const ManifestMap manifests = permission_manifests();
  for (const auto& [key, manifest] : manifests) {
    for (std::string_view member : manifest.default_group->members) {
      EXPECT_TRUE(resolves(manifests, manifest, member)) << key << " default: " << member;
    }
    for (const auto& [identifier, group] : manifest.permission_groups) {
      for (std::string_view member : group.members) {
        EXPECT_TRUE(resolves(manifests, manifest, member))
            << key << " " << identifier << ": " << member;
      }
    }
  }
}

// "allow-K" allowing exactly C, or "deny-K" denying exactly C, where K is C
// with every "_" turned into "-", and nothing else present.
bool follows_entry_rule(const PermissionEntry& entry) {
  const bool allows = entry.identifier.starts_with("allow-");
  if (!allows && !entry.identifier.starts_with("deny-")) return false;
  const auto& named = allows ? entry.allowed_commands : entry.denied_commands;
  const auto& other = allows ? entry.denied_commands : entry.allowed_commands;
  if (named.size() != 1 || !other.empty() || entry.scope_allow) return false;
  // Cuts off "allow-" (6 characters) or "deny-" (5) and turns hyphens back into underscores:
  // "allow-read-file" gives "read_file". A command with a hyphen of its own would not match and
  // would count as outside the rule.
  std::string expected(entry.identifier.substr(allows ? 6 : 5));
  std::ranges::replace(expected, '-', '_');
  return named[0] == expected;
}

TEST(ManifestInvariants, AllButEightyNineEntriesFollowTheEntryRuleInPairs) {
  std::size_t following = 0;
  for (const auto& [key, manifest] : permission_manifests()) {
    std::size_t outside = 0;
    for (const auto& [identifier, entry] : manifest.permissions) {
      if (!follows_entry_rule(entry)) {
        ++outside;
        continue;
      }
      ++following;
      if (identifier.starts_with("deny-")) {
        // Every command with a "deny-" entry has its "allow-" twin.
        EXPECT_TRUE(manifest.permissions.contains("allow-" + std::string(identifier.substr(5))))
            << key << " " << identifier;
      }
    }
    // Scoped entries list no command, so they are always outside the rule; they account for 75 of
    // the 88 in "fs" and for the one in "opener".
    const std::size_t expected_outside = key == "fs" ? 88 : key == "opener" ? 1 : 0;
    EXPECT_EQ(outside, expected_outside) << key;
  }
  // Together with the 89 outside the rule this makes 535, the number of entries in all manifests.
  EXPECT_EQ(following, 446u);
}

}  // namespace
}  // namespace config
