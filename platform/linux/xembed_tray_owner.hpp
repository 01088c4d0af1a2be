#pragma once

namespace platform::linux_backend {

// Whether an X11 tray host runs on the default display: some window owns
// the system-tray selection of the default screen. That holds from the
// moment the tray host starts, whereas a status icon is embedded only a
// moment after it is made. False on a display of another kind.
bool xembed_tray_owned();

}  // namespace platform::linux_backend
