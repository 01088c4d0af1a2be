#pragma once

#include "platform/tray.hpp"

namespace platform::linux_backend {

// Whether the default display runs a tray host: on X11, some window owns
// the system-tray selection of the default screen. That holds from the
// moment the host starts, whereas a status icon is embedded only a moment
// after it is made. A display of another kind shows no status icon at all.
TrayHostPresence tray_host_presence();

}  // namespace platform::linux_backend
