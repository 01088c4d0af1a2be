// Process entry of the desktop host.

#include <csignal>

#include "base/fatal.hpp"
#include "base/stack_overflow.hpp"
#include "src/lib/start.hpp"

int main() {
  base::set_thread_report_name("main");
  base::watch_stack_overflow();
  // A closed pipe on standard output is an error to report, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  host::run();
}
