/*
 * Plain product record: name and version own their text, while the three views need text that
 * outlives the record.
 */
#pragma once

#include <string>
#include <string_view>

#include "config/semantic_version.hpp"

namespace config {

struct ProductInfo {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

}  // namespace config
