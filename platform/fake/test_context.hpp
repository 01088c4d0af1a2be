/*
 * Builds a fixed application context for tests: one hidden 380 by 200 window, version 1.0.8, no
 * application or tray icon, and an empty asset table.
 */
#pragma once

#include <array>
#include <cstdint>

#include "config/app_context.hpp"

namespace platform::fake {

// 4096 bytes, 32 rows of 32 pixels at 4 bytes each, all zero; as an inline constant it is one
// array that lives for the whole program.
inline const std::array<std::uint8_t, 32 * 32 * 4> icon_pixels{};

// A context with the window "main" and a 32 by 32 icon, as the host's own.
inline config::AppContext test_context() {
  config::WindowSpec main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Tessaloom";
  main.width = 380;
  main.height = 200;
  main.visible = false;
  config::BuiltInConfig built_in;
  built_in.identifier = "com.tessaloom-desktop.app";
  built_in.windows.push_back(main);
  return config::AppContext{
      .config = built_in,
      .product = {.name = "Tessaloom", .version = {1, 0, 8, "", ""}, .authors = "", .description = "", .package_name = ""},
      .application_icon = std::nullopt,
      .default_window_icon = config::IconImage{icon_pixels, 32, 32},
      .tray_icon = std::nullopt,
      .assets = config::EmbeddedFileTable({}, {}),
  };
}

}  // namespace platform::fake
