#pragma once

#include "config/manifests/permission_manifest.hpp"

namespace config {

// The manifests of the 19 platform services, from "core" to "updater". The
// records are constant data of the program; nothing is allocated.
ManifestMap permission_manifests();

}  // namespace config
