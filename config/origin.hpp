#pragma once

namespace config {

// Where the page that sent a call comes from: served by the host itself
// (local) or any other page (remote).
enum class Origin { local, remote };

}  // namespace config
