/*
 * Compares the built-in manifests with fixed counts, one manifest at a time and then in total, and
 * checks that lookup accepts only exact keys. One helper measures a manifest for both counting
 * tests. A change to the data therefore usually needs a new table row or number and a new total.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string_view>

#include "config/manifests/manifests.hpp"

namespace config {
namespace {

// Serves both as an expected row and as a measured result. Scoped entries are also included in
// `entries`.
struct Sizes {
  std::string_view key;
  std::size_t default_members;
  std::size_t entries;
  std::size_t groups;
  std::size_t scoped_entries;
};

// Rows must follow the byte order of the keys, since the test steps through table and map
// together; "core" precedes "core:app" because a prefix sorts first.
constexpr Sizes expected_sizes[] = {
    {"core", 9, 0, 0, 0},
    {"core:app", 4, 22, 0, 0},
    {"core:event", 4, 8, 0, 0},
    {"core:image", 5, 10, 0, 0},
    {"core:menu", 22, 44, 0, 0},
    {"core:path", 8, 16, 0, 0},
    {"core:resources", 1, 2, 0, 0},
    {"core:tray", 11, 22, 0, 0},
    {"core:webview", 4, 36, 0, 0},
    {"core:window", 26, 148, 0, 0},
    {"dialog", 5, 10, 0, 0},
    {"fs", 3, 136, 151, 75},
    {"http", 4, 8, 0, 0},
    {"opener", 3, 7, 0, 1},
    {"os", 7, 16, 0, 0},
    {"process", 2, 4, 0, 0},
    {"shell", 1, 10, 0, 0},
    {"store", 14, 28, 0, 0},
    {"updater", 4, 8, 0, 0},
};

Sizes sizes_of(std::string_view key, const PermissionManifest& manifest) {
  std::size_t scoped = 0;
  for (const auto& [identifier, entry] : manifest.permissions) {
    // Counts the entry once however many values its scope holds.
    if (entry.scope_allow) ++scoped;
  }
  return {key, manifest.default_group ? manifest.default_group->members.size() : 0,
          manifest.permissions.size(), manifest.permission_groups.size(), scoped};
}

TEST(ManifestSizes, EachManifestInKeyOrderHasItsSizes) {
  const ManifestMap manifests = permission_manifests();
  // Must stop on a mismatch: with more manifests than rows, `expected` would run past the end of
  // the table.
  ASSERT_EQ(manifests.size(), std::size(expected_sizes));
  auto expected = std::begin(expected_sizes);
  for (const auto& [key, manifest] : manifests) {
    SCOPED_TRACE(key);
    const Sizes actual = sizes_of(key, manifest);
    EXPECT_EQ(actual.key, expected->key);
    EXPECT_EQ(actual.default_members, expected->default_members);
    EXPECT_EQ(actual.entries, expected->entries);
    EXPECT_EQ(actual.groups, expected->groups);
    EXPECT_EQ(actual.scoped_entries, expected->scoped_entries);
    ++expected;
  }
}

TEST(ManifestSizes, TotalsOverAllManifests) {
  Sizes total{"all", 0, 0, 0, 0};
  std::size_t scope_values = 0;
  for (const auto& [key, manifest] : permission_manifests()) {
    const Sizes sizes = sizes_of(key, manifest);
    total.default_members += sizes.default_members;
    total.entries += sizes.entries;
    total.groups += sizes.groups;
    total.scoped_entries += sizes.scoped_entries;
    for (const auto& [identifier, entry] : manifest.permissions) {
      if (entry.scope_allow) scope_values += entry.scope_allow->size();
    }
  }
  // Each of these four totals is the sum of a table column.
  EXPECT_EQ(total.default_members, 137u);
  EXPECT_EQ(total.entries, 535u);
  EXPECT_EQ(total.groups, 151u);
  EXPECT_EQ(total.scoped_entries, 76u);
  EXPECT_EQ(scope_values, 149u);  // 145 paths of "fs", 4 URLs of "opener"
}

TEST(ManifestSizes, LookupByManifestKeyIsExact) {
  const ManifestMap manifests = permission_manifests();
  EXPECT_TRUE(manifests.contains("core:window"));
  EXPECT_TRUE(manifests.contains("core"));
  // Near misses in spelling, prefix, case and spacing. For "core:" the search stops at "core:app",
  // the first key not before it, and the equality test then rejects it.
  for (std::string_view absent : {"window", "plugin:window", "core:", "Core:window", "fs ", ""}) {
    EXPECT_EQ(manifests.find(absent), nullptr) << absent;
  }
}

}  // namespace
}  // namespace config
