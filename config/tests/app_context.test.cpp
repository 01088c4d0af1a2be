/*
 * Checks what generated_context puts together: the main window, the product record, the icon, the
 * updater's settings, the permissions and the embedded front-end files. The tests read one shared
 * context through context(), except for the one on scope caches, which builds its own. Many
 * expected values are exact counts and names, so a change to the permissions, the icon or the
 * front-end bundle has to be matched here.
 */
#include "config/app_context.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <sodium.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "config/build_settings.hpp"
#include "config/page_server.hpp"
#include "config/updater_settings.hpp"

namespace config {
namespace {

// Built on the first call and shared by the later ones, so a test must leave it as it found it.
const AppContext& context() {
  static const AppContext built = generated_context();
  return built;
}

TEST(AppContext, HoldsTheOneHiddenMainWindow) {
  const auto& windows = context().config.windows;
  // Stops the test before front() could be called on an empty list.
  ASSERT_EQ(windows.size(), 1u);
  const WindowSpec& main = windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_TRUE(main.create);
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Tessaloom");
  EXPECT_EQ(main.width, 380.0);
  EXPECT_EQ(main.height, 200.0);
  EXPECT_FALSE(main.visible);
  EXPECT_TRUE(main.skip_taskbar);
  EXPECT_FALSE(main.closable);
  EXPECT_FALSE(main.minimizable);
  EXPECT_FALSE(main.maximizable);
  EXPECT_TRUE(main.transparent);
  EXPECT_TRUE(main.decorations);
  EXPECT_TRUE(main.resizable);
  // One expectation covers all the settings that the window leaves unset; if any of them is set it
  // fails, without telling which.
  EXPECT_FALSE(main.x || main.y || main.min_width || main.max_height || main.background_color || main.theme ||
               main.user_agent || main.proxy_url);
}

TEST(AppContext, HoldsTheProductRecordAndIcons) {
  const auto& built = context();
  EXPECT_EQ(built.config.identifier, "com.tessaloom-desktop.app");
  EXPECT_EQ(built.config.product_name, "Tessaloom");
  EXPECT_EQ(built.config.version, "1.0.8");
  EXPECT_EQ(built.product.name, "Tessaloom");
  // The version is checked as separate parts and again as text, so the record and the
  // configuration's "1.0.8" cannot drift apart unnoticed.
  EXPECT_EQ(built.product.version, (SemanticVersion{1, 0, 8, "", ""}));
  EXPECT_EQ(built.product.version.to_string(), "1.0.8");
  EXPECT_EQ(built.product.package_name, "tessaloom_desktop");
  EXPECT_FALSE(built.application_icon.has_value());
  EXPECT_FALSE(built.tray_icon.has_value());
  EXPECT_FALSE(built.service_scripts.has_value());
  ASSERT_TRUE(built.default_window_icon.has_value());
  EXPECT_EQ(built.default_window_icon->width, 32u);
  EXPECT_EQ(built.default_window_icon->height, 32u);
  // 32 x 32 pixels of four bytes each make 4096.
  EXPECT_EQ(built.default_window_icon->pixels.size(), 4096u);
  EXPECT_FALSE(built.config.security.content_policy.has_value());
  ASSERT_TRUE(built.config.build.dev_url.has_value());
  EXPECT_EQ(built.config.build.dev_url->href(), "http://localhost:1420/");
}

TEST(AppContext, TheWindowIconIsTheIconGroupsImageOf32Pixels) {
  png_image image{};
  // libpng's simplified interface wants the structure zeroed and its version set before the first
  // call.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, PRODUCT_ICON_32));
  // Must stand between the two read calls: the first fills in the file's own format, the second
  // converts to the one set here. PNG_IMAGE_SIZE depends on it as well, so the buffer is sized
  // afterwards.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // No background colour, a stride of 0 for rows without gaps, and no colour map, so the buffer is
  // one run of RGBA bytes that can be compared directly.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  const auto icon = context().default_window_icon->pixels;
  EXPECT_TRUE(std::ranges::equal(icon, pixels));
}

TEST(AppContext, HoldsOnlyTheUpdatersSettings) {
  const auto& plugins = context().config.plugins;
  ASSERT_EQ(plugins.size(), 1u);
  ASSERT_TRUE(plugins.contains("updater"));
  EXPECT_FALSE(plugins.contains("fs"));
  const auto& updater = plugins.at("updater");
  std::vector<std::string> members;
  for (const auto& [key, value] : updater.items()) members.push_back(key);
  // The names are compared in the order items() gave them, so an added, missing or reordered
  // member fails the test.
  EXPECT_EQ(members, (std::vector<std::string>{"endpoints", "pubkey", "windows"}));

  const auto settings = read_updater_settings(updater);
  ASSERT_TRUE(settings.has_value()) << settings.error();
  EXPECT_EQ(settings->pubkey.size(), 152u);
  EXPECT_EQ(settings->install_mode, InstallMode::basic_ui);
  ASSERT_EQ(settings->endpoints.size(), 1u);
  // The three values passed in become the last segments of the address: windows, x86_64 and 1.0.8.
  EXPECT_EQ(fill_endpoint(settings->endpoints.front(), "windows", "x86_64", context().product.version),
            "https://" + std::string(build_settings::update_host) + "/desktop/windows/x86_64/1.0.8");
}

TEST(AppContext, StartsWithEmptyScopeCaches) {
  // A fresh context, because a scope cached by way of the shared one would make the count below
  // depend on the order of the tests.
  const AppContext built = generated_context();
  EXPECT_EQ(built.permissions.manifests().size(), 19u);
  EXPECT_EQ(built.permissions.resolved().allowed_commands.size(), 134u);
  EXPECT_TRUE(built.permissions.resolved().denied_commands.empty());
  EXPECT_FALSE(built.permissions.resolved().app_command_lookup);
  EXPECT_EQ(built.permissions.command_scope_slots().size(), 7u);
  EXPECT_EQ(built.permissions.cached_scope_count(), 0u);
}

TEST(AppContext, ServesEveryEmbeddedFile) {
  const auto& assets = context().assets;
  // Files are found by their path with the leading slash; the bare name finds nothing.
  EXPECT_FALSE(assets.get_file("index.html").has_value());
  ASSERT_TRUE(assets.get_file("/index.html").has_value());
  // With an empty list the loop below would pass without testing anything.
  ASSERT_FALSE(assets.list_files().empty());
  for (const auto& file : assets.list_files()) {
    const auto response = serve_page(assets, "tessaloom://localhost" + std::string(file.path), "tessaloom://localhost");
    EXPECT_EQ(response.status, 200) << file.path;
    // The listed size is that of the contents as served.
    EXPECT_EQ(response.body.size(), file.size) << file.path;
    if (file.path.ends_with(".woff") || file.path.ends_with(".woff2")) {
      // Relies on the content type being the last header. Both font formats are expected to get
      // the same type.
      EXPECT_EQ(response.headers.back().second, "application/font-woff") << file.path;
    }
  }
}

// The document, its script and style sheet (named by content hash), the
// fourteen font files the style sheet names and the two pictures.
TEST(AppContext, EmbedsTheNineteenFrontEndFiles) {
  // The eight-character hash changes with the bundle's contents, so it is replaced by an asterisk
  // while $1 keeps the extension: "/assets/index-AbCd1234.js" becomes "/assets/index-*.js". The
  // font names are not rewritten and must match in full, hash included.
  const std::regex hashed_bundle(R"(^/assets/index-[A-Za-z0-9_-]{8}\.(js|css)$)");
  std::vector<std::string> paths;
  for (const auto& file : context().assets.list_files()) {
    paths.push_back(std::regex_replace(std::string(file.path), hashed_bundle, "/assets/index-*.$1"));
  }
  // Sorting has to follow the renaming, since the hashes could put the script before the style
  // sheet.
  std::ranges::sort(paths);
  const std::vector<std::string> expected{
      "/assets/index-*.css",
      "/assets/index-*.js",
      "/assets/source-sans-pro-cyrillic-400-normal-Bo6gnWEs.woff2",
      "/assets/source-sans-pro-cyrillic-400-normal-h6inArLS.woff",
      "/assets/source-sans-pro-cyrillic-ext-400-normal-BZJRkJ55.woff2",
      "/assets/source-sans-pro-cyrillic-ext-400-normal-DtD_g0fW.woff",
      "/assets/source-sans-pro-greek-400-normal-C-qB9CTB.woff",
      "/assets/source-sans-pro-greek-400-normal-CZJmCPdY.woff2",
      "/assets/source-sans-pro-greek-ext-400-normal-BfIWL1p1.woff",
      "/assets/source-sans-pro-greek-ext-400-normal-DurV-KM9.woff2",
      "/assets/source-sans-pro-latin-400-normal-R7DZS9ko.woff",
      "/assets/source-sans-pro-latin-400-normal-tpsLXCSJ.woff2",
      "/assets/source-sans-pro-latin-ext-400-normal-B4yavu5O.woff",
      "/assets/source-sans-pro-latin-ext-400-normal-b0izRs8p.woff2",
      "/assets/source-sans-pro-vietnamese-400-normal-C_X2WPHN.woff",
      "/assets/source-sans-pro-vietnamese-400-normal-DmpbtSrx.woff2",
      "/host.svg",
      "/index.html",
      "/vite.svg",
  };
  EXPECT_EQ(paths, expected);
}

TEST(AppContext, HashesTheScript) {
  const auto& assets = context().assets;
  const auto hashes = assets.content_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes.front().kind, HashKind::script);
  // An opening quote and "sha256-" take 8 characters, the Base64 text of 32 bytes takes 44 and the
  // closing quote 1, which makes 53.
  EXPECT_EQ(hashes.front().text.size(), 53u);

  // sodium_init returns 1 when the library is already set up, so only a negative value is a
  // failure.
  ASSERT_GE(sodium_init(), 0);
  bool found = false;
  for (const auto& file : assets.list_files()) {
    if (!file.path.ends_with(".js")) continue;
    const auto script = assets.get_file(file.path);
    ASSERT_TRUE(script.has_value());
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, script->data(), script->size());
    // The length includes the closing NUL, so the buffer can be used as a C string below.
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    // One match is enough: found stays true whichever scripts follow in the list.
    found = found || hashes.front().text == "'sha256-" + std::string(base64) + "'";
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace config
