#pragma once

#include <string>
#include <vector>

namespace platform::linux_backend {

// The running program's command line as the system keeps it, the program
// itself first.
std::vector<std::string> process_arguments();

}  // namespace platform::linux_backend
