#pragma once

#include <cstdint>
#include <span>

namespace config {

// A picture as raw pixels: rows from the top, four bytes per pixel (red,
// green, blue, alpha; alpha not premultiplied).
struct IconImage {
  std::span<const std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace config
