#pragma once

#include "config/permission_table.hpp"

namespace config {

// The grants of the front end: 134 commands of 17 services, each for local
// pages of the window "main" only, their 7 command scopes and the global
// scope of "fs". A window pattern that does not compile is a fatal error.
ResolvedPermissions built_in_permissions();

}  // namespace config
