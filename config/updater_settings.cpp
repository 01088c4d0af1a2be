/*
 * Turns the updater's JSON object into an UpdaterSettings value and fills the placeholders of its
 * endpoint templates. Reading stops at the first problem and returns it as an error text, so a
 * caller gets either complete settings or none. Endpoints are checked last, because whether a
 * plain-text scheme is accepted depends on a flag read before them. They are stored as written,
 * placeholders included, and fill_endpoint later works on such a template without reading the
 * settings again.
 */
#include "config/updater_settings.hpp"

#include <algorithm>
#include <cctype>

#include "config/url.hpp"

namespace config {
namespace {

// A missing key gives an empty list, not an error, so a caller that needs entries must test for
// that itself. One item of another type fails the whole list.
std::expected<std::vector<std::string>, std::string> read_texts(const nlohmann::json& object, const char* key) {
  std::vector<std::string> texts;
  if (!object.contains(key)) return texts;
  const auto& list = object.at(key);
  if (!list.is_array()) return std::unexpected(std::string("`") + key + "` must be a list of texts");
  for (const auto& item : list) {
    if (!item.is_string()) return std::unexpected(std::string("`") + key + "` must be a list of texts");
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

// Compares the JSON value itself with each name, so a number or null equals none of them and ends
// in the same error as an unknown word. Case matters: "Quiet" is refused.
std::expected<InstallMode, std::string> read_install_mode(const nlohmann::json& value) {
  if (value == "basicUi") return InstallMode::basic_ui;
  if (value == "passive") return InstallMode::passive;
  if (value == "quiet") return InstallMode::quiet;
  return std::unexpected("`installMode` must be one of \"basicUi\", \"passive\", \"quiet\"");
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  // The size test also covers the end of the text, where the caller's slice is shorter than the
  // placeholder. The casts are needed because std::tolower is undefined for negative char values.
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Replaces "{{name}}" and its percent-encoded form "%7B%7Bname%7D%7D".
void replace_placeholder(std::string& text, std::string_view name, std::string_view value) {
  const std::string plain = "{{" + std::string(name) + "}}";
  const std::string encoded = "%7B%7B" + std::string(name) + "%7D%7D";
  std::string out;
  // The result grows in a separate string, so positions in text stay valid and an inserted value
  // is not scanned again by this call.
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view rest = std::string_view(text).substr(at);
    if (rest.starts_with(plain)) {
      out += value;
      at += plain.size();
    } else if (same_ignoring_case(rest.substr(0, encoded.size()), encoded)) {
      out += value;
      at += encoded.size();
    } else {
      out += text[at++];
    }
  }
  text = std::move(out);
}

std::string percent_encode(std::string_view text) {
  constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      // The high four bits give the first digit, the low four the second: "+" is 0x2B and becomes
      // "%2B", so version "1.0.0+5" is inserted as "1.0.0%2B5".
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

}  // namespace

std::expected<UpdaterSettings, std::string> read_updater_settings(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("the updater's settings must be an object");
  UpdaterSettings settings;

  auto endpoints = read_texts(value, "endpoints");
  if (!endpoints) return std::unexpected(endpoints.error());
  settings.endpoints = std::move(*endpoints);

  if (!value.contains("pubkey") || !value.at("pubkey").is_string()) {
    return std::unexpected("`pubkey` must be a text");
  }
  settings.pubkey = value.at("pubkey").get<std::string>();

  if (value.contains("dangerousInsecureTransportProtocol")) {
    const auto& flag = value.at("dangerousInsecureTransportProtocol");
    if (!flag.is_boolean()) return std::unexpected("`dangerousInsecureTransportProtocol` must be true or false");
    settings.dangerous_insecure_transport_protocol = flag.get<bool>();
  }

  if (value.contains("windows")) {
    const auto& windows = value.at("windows");
    if (!windows.is_object()) return std::unexpected("`windows` must be an object");
    if (windows.contains("installMode")) {
      const auto mode = read_install_mode(windows.at("installMode"));
      if (!mode) return std::unexpected(mode.error());
      settings.install_mode = *mode;
    }
    auto args = read_texts(windows, "installerArgs");
    if (!args) return std::unexpected(args.error());
    settings.installer_args = std::move(*args);
  }

  // Catches both a missing "endpoints" key and an empty list, which read_texts reports alike.
  if (settings.endpoints.empty()) return std::unexpected("Updater does not have any endpoints set.");
  for (const auto& endpoint : settings.endpoints) {
    // The template is parsed with its placeholders still in it, and the parsed URL serves only for
    // this check. A placeholder standing as the port is therefore refused, since a port must be
    // digits.
    const auto url = Url::parse(endpoint);
    if (!url) return std::unexpected("invalid updater endpoint " + endpoint + ": " + url.error());
    if (url->scheme() != "https" && !settings.dangerous_insecure_transport_protocol) {
      return std::unexpected("The configured updater endpoint must use a secure protocol like `https`.");
    }
  }
  return settings;
}

std::string fill_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                          const SemanticVersion& current_version) {
  std::string url(endpoint);
  replace_placeholder(url, "current_version", percent_encode(current_version.to_string()));
  replace_placeholder(url, "target", percent_encode(target));
  replace_placeholder(url, "arch", percent_encode(arch));
  return url;
}

}  // namespace config
