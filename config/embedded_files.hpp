#pragma once

// The constant data that the build generates from the front-end build output
// and the product icon.

#include <cstdint>
#include <span>

#include "config/embedded_file_table.hpp"
#include "config/icon_image.hpp"

namespace config::generated {

std::span<const EmbeddedFile> embedded_files();
std::span<const ContentHash> embedded_global_hashes();
IconImage default_window_icon();

}  // namespace config::generated
