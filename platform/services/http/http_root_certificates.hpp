#pragma once

#include <string_view>

namespace platform {

// The root certificates the HTTP service trusts, as one PEM bundle built
// into the program from Debian's ca-certificates when it was built (plus the
// test authority in a build made for the tests). The system's certificate
// store is not consulted.
std::string_view http_root_certificates();

}  // namespace platform
