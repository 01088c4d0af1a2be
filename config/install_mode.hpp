#pragma once

namespace config {

// How a downloaded installer is started: with its own window and progress
// ("basicUi"), with progress only ("passive"), or without any ("quiet").
enum class InstallMode { basic_ui, passive, quiet };

}  // namespace config
