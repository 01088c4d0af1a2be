#pragma once

#include <string_view>
#include <vector>

#include "config/permission_table.hpp"
#include "platform/invocation.hpp"

namespace platform {

class App;

// The permission table's grants that let `call` of the service `service`
// through; their command scopes apply to the call. Empty when none does.
std::vector<config::CommandGrant> call_grants(const App& app, const Invocation& call, std::string_view service);

}  // namespace platform
