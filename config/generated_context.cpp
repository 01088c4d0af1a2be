/*
 * Assembles the application's context from compiled-in constants and generated data.
 * generated_context fills the configuration, with the window and updater settings from two
 * helpers, then builds the asset table, product details and permission table and hands them over
 * in one AppContext. Its result has no way to report a failure, so constants that need parsing go
 * through base::expect.
 */
#include "config/app_context.hpp"
#include "config/build_settings.hpp"
#include "config/built_in_permissions.hpp"
#include "config/embedded_files.hpp"
#include "config/manifests/manifests.hpp"
#include "config/product_identity.hpp"
#include "base/fatal.hpp"

namespace config {
namespace {

// Both values are only recorded in the build section; the assets themselves come from
// embedded_files().
constexpr std::string_view dev_server_url = "http://localhost:1420/";
constexpr std::string_view front_end_dist = "../dist";

WindowSpec main_window() {
  WindowSpec window;
  window.label = "main";
  window.create = true;
  window.url = "index.html";
  window.title = std::string(product_name);
  window.width = 380.0;
  window.height = 200.0;
  // The window is created but starts out not visible.
  window.visible = false;
  window.maximizable = false;
  window.minimizable = false;
  window.closable = false;
  window.transparent = true;
  window.skip_taskbar = true;
  window.title_bar_style = TitleBarStyle::transparent;
  window.hidden_title = true;
  return window;
}

nlohmann::json updater_settings() {
  nlohmann::json settings = nlohmann::json::object();
  // The endpoints stay a list even though there is just one.
  settings["endpoints"] = nlohmann::json::array({std::string(build_settings::update_endpoint)});
  settings["pubkey"] = std::string(build_settings::update_pubkey);
  // The nested braces make an object with one member, {"installMode": "basicUi"}, not an array.
  settings["windows"] = {{"installMode", "basicUi"}};
  return settings;
}

}  // namespace

AppContext generated_context() {
  BuiltInConfig built_in;
  built_in.product_name = std::string(product_name);
  built_in.version = std::string(version_text);
  built_in.identifier = std::string(application_identifier);
  built_in.windows.push_back(main_window());
  built_in.global_script_interface = false;
  built_in.build.dev_url = base::expect(Url::parse(dev_server_url));
  built_in.build.front_end_dist = std::string(front_end_dist);
  built_in.packaging.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                              "icons/icon.ico"};
  built_in.plugins.emplace("updater", updater_settings());

  // The table looks files up by binary search, so embedded_files() must be sorted by path.
  EmbeddedFileTable assets(generated::embedded_files(), generated::embedded_global_hashes());

  // The version is parsed from the same text that the configuration holds as a string, so the two
  // agree.
  ProductInfo product{
      .name = std::string(product_name),
      .version = base::expect(SemanticVersion::parse(version_text)),
      .authors = "you",
      .description = "Downloads the media of a cloud service into local folders",
      .package_name = package_name,
  };

  PermissionTable permissions(permission_manifests(), built_in_permissions());

  // The configuration, product and permissions are moved and must not be used afterwards. The
  // asset table is copied, which is cheap because it holds only two spans.
  return AppContext{
      .config = std::move(built_in),
      .product = std::move(product),
      .application_icon = std::nullopt,
      .default_window_icon = generated::default_window_icon(),
      .tray_icon = std::nullopt,
      .permissions = std::move(permissions),
      .assets = assets,
      .service_scripts = std::nullopt,
  };
}

}  // namespace config
