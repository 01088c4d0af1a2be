#pragma once

#include <string>
#include <string_view>

namespace platform {

// The page side of the bridge, placed in the top frame of every document of
// the app's own origin before the document's scripts: the per-run key, the
// window's label, `invoke` and the callback registry.
std::string bridge_script(std::string_view key, std::string_view window_label);

}  // namespace platform
