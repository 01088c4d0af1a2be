#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/window_spec.hpp"

namespace config {

struct BuiltInConfig {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;  // names the per-user data folders
  std::vector<WindowSpec> windows;
};

}  // namespace config
