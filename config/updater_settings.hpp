#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/install_mode.hpp"
#include "config/semantic_version.hpp"

namespace config {

// The updater's settings, read from its entry of the plugin settings.
struct UpdaterSettings {
  std::vector<std::string> endpoints;  // URL templates, tried in order
  std::string pubkey;                  // Base64 of a minisign public-key file
  InstallMode install_mode = InstallMode::passive;
  std::vector<std::string> installer_args;
  bool dangerous_insecure_transport_protocol = false;
};

// Reads the updater's JSON object. Fails when a member has the wrong type,
// when there is no endpoint ("Updater does not have any endpoints set.") and
// when an endpoint is not an HTTPS address and insecure transport is not
// switched on.
std::expected<UpdaterSettings, std::string> read_updater_settings(const nlohmann::json& value);

// The endpoint template with "{{target}}", "{{arch}}" and
// "{{current_version}}" filled in, each value percent-encoded. A placeholder
// may itself be written percent-encoded ("%7B%7Btarget%7D%7D", hex digits in
// either case).
std::string fill_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                          const SemanticVersion& current_version);

}  // namespace config
