/*
 * Turns the body of an update response into a ReleaseManifest, or into the text of the first
 * problem found. The body is parsed under a depth limit, then version, notes, date and installer
 * are read in that order by small helpers that pass errors up through std::expected. The parsed
 * JSON is moved into the result last, since the lookups before that still refer to it.
 */
#include "platform/services/updater/release_manifest.hpp"

#include "config/url.hpp"
#include "platform/bridge_message.hpp"
#include "platform/services/updater/rfc3339_date.hpp"

namespace platform {
namespace {

using Json = nlohmann::json;

std::string not_set(std::string_view field) {
  return "the `" + std::string(field) + "` field was not set on the updater response";
}

std::string invalid_value(std::string_view field, std::string_view reason) {
  return "invalid value for `" + std::string(field) + "`: " + std::string(reason);
}

// An optional text member; an error when it is there but not a text.
std::expected<std::optional<std::string>, std::string> optional_text(const Json& object, const char* field) {
  const auto it = object.find(field);
  // An explicit null counts as absent, so "notes": null gives no notes rather than a type error.
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return std::unexpected(invalid_value(field, "expected a string"));
  return it->get<std::string>();
}

// Builds on optional_text: a wrong type keeps that error, while a missing or null member becomes
// the "not set" error.
std::expected<std::string, std::string> required_text(const Json& object, const char* field) {
  auto text = optional_text(object, field);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::unexpected(not_set(field));
  return std::move(**text);
}

std::expected<config::SemanticVersion, std::string> read_version(const Json& manifest) {
  // "name" is used only when there is no "version" member at all. A "version" that is null still
  // hides "name" and is reported as not set.
  const char* field = manifest.contains("version") ? "version" : "name";
  auto text = optional_text(manifest, field);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::unexpected(not_set("version"));
  // A view into the text above, so dropping each leading "v" copies nothing: "vv1.2.0" is parsed
  // as "1.2.0". A capital "V" stays and makes the parse fail.
  std::string_view version = **text;
  while (version.starts_with('v')) version.remove_prefix(1);
  auto parsed = config::SemanticVersion::parse(version);
  if (!parsed) return std::unexpected(invalid_value(field, parsed.error()));
  return parsed;
}

// The installer's URL and signature from `source`: the manifest itself or
// its entry under "platforms".
std::expected<void, std::string> read_installer(const Json& source, ReleaseManifest& manifest) {
  auto url = required_text(source, "url");
  if (!url) return std::unexpected(url.error());
  // Parsed only to test it; the manifest keeps the URL as it was written.
  if (const auto parsed = config::Url::parse(*url); !parsed)
    return std::unexpected(invalid_value("url", parsed.error()));
  auto signature = required_text(source, "signature");
  if (!signature) return std::unexpected(signature.error());
  // Both members are set only after both have been read, so a failure leaves the manifest's
  // installer fields untouched.
  manifest.url = std::move(*url);
  manifest.signature = std::move(*signature);
  return {};
}

}  // namespace

std::expected<ReleaseManifest, std::string> read_release_manifest(std::string_view body,
                                                                  std::string_view platform_key) {
  // Nothing deeper than a bridge message is built, so that copying and
  // writing the manifest stays within the stack.
  std::optional<Json> parsed = read_arguments(body);
  // No value can mean malformed text or too much nesting. Json::accept tells the two apart without
  // building a value, so it is fit for a body of great depth.
  if (!parsed) {
    if (!Json::accept(body)) return std::unexpected("the updater response is not JSON");
    return std::unexpected("the updater response is nested deeper than " + std::to_string(max_message_depth) +
                           " levels");
  }
  Json json = std::move(*parsed);
  if (!json.is_object()) return std::unexpected("the updater response is not a JSON object");

  ReleaseManifest manifest;
  auto version = read_version(json);
  if (!version) return std::unexpected(version.error());
  manifest.version = std::move(*version);

  auto notes = optional_text(json, "notes");
  if (!notes) return std::unexpected(notes.error());
  manifest.notes = std::move(*notes);

  auto date = optional_text(json, "pub_date");
  if (!date) return std::unexpected(date.error());
  if (*date) {
    // Only the normalized form is stored; the original spelling of the date remains in raw.
    auto normalized = normalize_rfc3339(**date);
    if (!normalized) return std::unexpected(invalid_value("pub_date", normalized.error()));
    manifest.date = std::move(*normalized);
  }

  const auto platforms = json.find("platforms");
  // A null "platforms" is treated like a missing one and leads to the top level. Once there is an
  // object, a missing entry is an error: the top-level "url" and "signature" are no fallback.
  if (platforms != json.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return std::unexpected(invalid_value("platforms", "expected an object"));
    const auto entry = platforms->find(platform_key);
    if (entry == platforms->end()) {
      return std::unexpected("the platform `" + std::string(platform_key) +
                             "` was not found on the response `platforms` object");
    }
    if (!entry->is_object()) return std::unexpected(invalid_value(platform_key, "expected an object"));
    if (auto read = read_installer(*entry, manifest); !read) return std::unexpected(read.error());
  } else if (auto read = read_installer(json, manifest); !read) {
    return std::unexpected(read.error());
  }
  // Has to stay after the installer is read, because the iterators into json are used until then.
  // Ignored fields are kept here too.
  manifest.raw = std::move(json);
  return manifest;
}

bool offers_update(const config::SemanticVersion& running, const config::SemanticVersion& offered) {
  // Tests for inequality, not order, so 0.9.0 offered to a running 1.0.8 counts as an update.
  return offered != running;
}

}  // namespace platform
