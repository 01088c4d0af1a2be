#include "base/named_thread.hpp"

#include <pthread.h>

#include "base/fatal.hpp"
#include "base/stack_overflow.hpp"

namespace base {

void enter_named_thread(const std::string& name) {
  set_thread_report_name(name);
  // The system's thread names hold 15 bytes.
  ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
  watch_stack_overflow();
}

}  // namespace base
