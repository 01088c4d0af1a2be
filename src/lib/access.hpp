#pragma once

#include "platform/bridge.hpp"

namespace host {

// The test every platform-service call of the page passes: the permission
// table of the application's context.
platform::AccessCheck access_check();

}  // namespace host
