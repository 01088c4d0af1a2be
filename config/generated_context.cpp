#include "config/app_context.hpp"
#include "config/embedded_files.hpp"
#include "platform/fatal.hpp"

namespace config {
namespace {

constexpr std::string_view product_name = "Tessaloom";
constexpr std::string_view version_text = "1.0.8";
constexpr std::string_view identifier = "com.tessaloom-desktop.app";

WindowSpec main_window() {
  WindowSpec window;
  window.label = "main";
  window.create = true;
  window.url = "index.html";
  window.title = std::string(product_name);
  window.width = 380.0;
  window.height = 200.0;
  window.center = false;
  window.visible = false;
  window.focus = true;
  window.resizable = true;
  window.maximizable = false;
  window.minimizable = false;
  window.closable = false;
  window.decorations = true;
  window.transparent = true;
  window.shadow = true;
  window.skip_taskbar = true;
  window.always_on_top = false;
  window.drag_drop_enabled = true;
  window.incognito = false;
  window.zoom_hotkeys_enabled = false;
  return window;
}

}  // namespace

AppContext generated_context() {
  BuiltInConfig built_in;
  built_in.product_name = std::string(product_name);
  built_in.version = std::string(version_text);
  built_in.identifier = std::string(identifier);
  built_in.windows.push_back(main_window());

  EmbeddedFileTable assets(generated::embedded_files(), generated::embedded_global_hashes());

  ProductInfo product{
      .name = std::string(product_name),
      .version = platform::expect(SemanticVersion::parse(version_text)),
      .authors = "you",
      .description = "Downloads the media of a cloud service into local folders",
      .package_name = "tessaloom_desktop",
  };

  return AppContext{
      .config = std::move(built_in),
      .product = std::move(product),
      .application_icon = std::nullopt,
      .default_window_icon = generated::default_window_icon(),
      .tray_icon = std::nullopt,
      .assets = assets,
  };
}

}  // namespace config
