#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "config/built_in_config.hpp"
#include "config/embedded_file_table.hpp"
#include "config/icon_image.hpp"
#include "config/permission_table.hpp"
#include "config/product_info.hpp"

namespace config {

// Everything the host knows before it reads a file. Built once per run by
// `generated_context`, then moved into the application and only read; the
// permission table's scope caches are the one part that fills on use.
struct AppContext {
  BuiltInConfig config;
  ProductInfo product;
  std::optional<std::vector<std::uint8_t>> application_icon;
  std::optional<IconImage> default_window_icon;
  std::optional<IconImage> tray_icon;
  PermissionTable permissions{};
  EmbeddedFileTable assets;
  // Scripts that services would place in every page; none here.
  std::optional<std::vector<std::string_view>> service_scripts{};
};

// Builds the record from values fixed at build time; it reads no file, no
// environment variable and no command-line argument. A built-in value that
// fails its check is a fatal error of the calling thread.
AppContext generated_context();

}  // namespace config
