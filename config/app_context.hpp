#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "config/built_in_config.hpp"
#include "config/embedded_file_table.hpp"
#include "config/icon_image.hpp"
#include "config/product_info.hpp"

namespace config {

// Everything the host knows before it reads a file. Built once per run by
// `generated_context`, then moved into the application and only read.
struct AppContext {
  BuiltInConfig config;
  ProductInfo product;
  std::optional<std::vector<std::uint8_t>> application_icon;
  std::optional<IconImage> default_window_icon;
  std::optional<IconImage> tray_icon;
  EmbeddedFileTable assets;
};

// Builds the record from values fixed at build time. A built-in value that
// fails its check is a fatal error of the calling thread.
AppContext generated_context();

}  // namespace config
