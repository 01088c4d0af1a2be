#pragma once

// Expands the rules of the data file into complete manifests and checks them.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "manifest_source.hpp"

namespace manifests_tool {

struct Entry {
  std::string identifier;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
  std::optional<std::vector<ScopeItem>> scope;
};

struct Group {
  std::string identifier;
  std::vector<std::string> members;
};

// A manifest ready to be written: entries and groups in ascending byte order
// of their identifiers.
struct Manifest {
  std::string key;
  std::optional<std::vector<std::string>> default_members;
  std::vector<Entry> entries;
  std::vector<Group> groups;
};

// The manifests in ascending byte order of their keys, or the first rule that
// the data breaks.
std::expected<std::vector<Manifest>, std::string> build_manifests(const DataSource& data);

}  // namespace manifests_tool
