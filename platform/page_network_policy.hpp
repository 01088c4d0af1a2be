#pragma once

#include <string>
#include <string_view>

namespace platform {

// The Content-Security-Policy placed on every document of the window. The
// page needs no network of its own: it loads only what the host serves
// itself (its own origin, the ipc scheme, data: and blob:) and reaches
// everything else through the host's HTTP service, except the error-reporting
// endpoint: when `dsn` names one (http or https), exactly its origin may be
// fetched. Scripts and styles run as they would without a policy, but no
// worker of any kind starts: the host's scripts, which make every body for
// the ipc scheme readable by its handler, reach no worker.
std::string page_network_policy(std::string_view dsn);

}  // namespace platform
