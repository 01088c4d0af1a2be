#pragma once

#include <string_view>

namespace config {

inline constexpr std::string_view product_name = "Tessaloom";
inline constexpr std::string_view version_text = "1.0.8";
// Names the per-user data folders.
inline constexpr std::string_view application_identifier = "com.tessaloom-desktop.app";
inline constexpr std::string_view package_name = "tessaloom_desktop";

}  // namespace config
