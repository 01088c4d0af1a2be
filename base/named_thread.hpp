#pragma once

#include <string>

namespace base {

// The first step of the body of every thread the program starts: `name`
// stands for the thread in fatal-error reports (its first 15 bytes are also
// its name at the system level), and an overflow of its stack is reported
// with that name.
void enter_named_thread(const std::string& name);

}  // namespace base
