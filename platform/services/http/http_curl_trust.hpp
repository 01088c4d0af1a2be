#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace platform {

// Makes a transfer trust only `root_certificates` (a PEM bundle, kept alive
// by the caller), for the server and for an HTTPS proxy alike, and go
// through `proxy` (empty: directly) except to the hosts of `no_proxy`; curl
// reads neither the system's certificate store nor the environment. False
// when curl refuses an option.
bool set_trust_and_proxy(CURL* easy, std::string_view root_certificates, const std::string& proxy,
                         const std::string& no_proxy);

}  // namespace platform
