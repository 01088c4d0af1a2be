#pragma once

#include <string>
#include <vector>

#include "manifest_builder.hpp"

namespace manifests_tool {

// The C++ source that holds `manifests` as constant tables and defines
// `config::permission_manifests`.
std::string write_tables(const std::vector<Manifest>& manifests);

}  // namespace manifests_tool
