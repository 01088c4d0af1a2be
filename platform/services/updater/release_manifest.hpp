#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/semantic_version.hpp"

namespace platform {

// What the update service offers, read from its release manifest.
struct ReleaseManifest {
  config::SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<std::string> date;  // RFC 3339, written in one form
  std::string url;                  // of the installer
  std::string signature;            // Base64 of a minisign signature file
  nlohmann::json raw;               // the manifest as received
};

// Reads a release manifest: "version" (or "name"; leading "v" characters
// skipped), "notes", "pub_date", and the installer's "url" and "signature"
// from "platforms" under `platform_key` ("linux-x86_64") or, without
// "platforms", from the top level. Other fields are ignored. A manifest
// nested deeper than a bridge message (512 levels) is refused before
// anything of it is built. The error is the text the check fails with.
std::expected<ReleaseManifest, std::string> read_release_manifest(std::string_view body, std::string_view platform_key);

// Whether `offered` is an update of `running` when downgrades are allowed:
// any other version, one that differs only in its build part included.
bool offers_update(const config::SemanticVersion& running, const config::SemanticVersion& offered);

}  // namespace platform
