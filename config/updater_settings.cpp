#include "config/updater_settings.hpp"

#include "config/url.hpp"

namespace config {
namespace {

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

std::expected<InstallMode, std::string> read_install_mode(const nlohmann::json& value) {
  if (value == "basicUi") return InstallMode::basic_ui;
  if (value == "passive") return InstallMode::passive;
  if (value == "quiet") return InstallMode::quiet;
  return std::unexpected("`installMode` must be one of \"basicUi\", \"passive\", \"quiet\"");
}

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

std::string percent_encode(std::string_view text) {
  constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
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

  if (settings.endpoints.empty()) return std::unexpected("Updater does not have any endpoints set.");
  for (const auto& endpoint : settings.endpoints) {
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
  replace_all(url, "{{current_version}}", percent_encode(current_version.to_string()));
  replace_all(url, "{{target}}", percent_encode(target));
  replace_all(url, "{{arch}}", percent_encode(arch));
  return url;
}

}  // namespace config
