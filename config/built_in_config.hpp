#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/url.hpp"
#include "config/window_spec.hpp"

namespace config {

// The security settings of the served page; all of them neutral here.
struct SecurityConfig {
  std::optional<std::string> content_policy;      // none: no policy header, none inserted
  std::optional<std::string> dev_content_policy;  // none
  bool keep_content_policy_unmodified = false;
  bool local_file_protocol = false;
  std::vector<std::string> local_file_paths;  // allowed paths of that protocol
  bool freeze_prototype = false;
  std::optional<std::vector<std::pair<std::string, std::string>>> response_headers;
};

// Inputs of the build only: the running program loads nothing from them.
struct BuildSection {
  std::optional<Url> dev_url;
  std::string front_end_dist;  // a path
};

// Values that only packaging reads.
struct PackagingSection {
  std::vector<std::string> icons;
};

// The application's configuration, fixed when the program is built.
struct BuiltInConfig {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;  // names the per-user data folders

  // Application section.
  std::vector<WindowSpec> windows;
  SecurityConfig security;
  bool global_script_interface = false;  // no global object placed in the page

  BuildSection build;
  PackagingSection packaging;

  // Settings of the platform services by service name; only "updater" has one.
  std::unordered_map<std::string, nlohmann::json> plugins;
};

}  // namespace config
