#pragma once

namespace base {

// Makes a stack overflow of the calling thread end the process with the
// line "thread '<name>' has overflowed its stack" on standard error, <name>
// being its report name (fatal.hpp). Call once on each thread, after naming
// it; the stack the report is written on is released when the thread ends.
void watch_stack_overflow();

// Puts the overflow report back in front of handlers of SIGSEGV and SIGBUS
// installed since (the web engine installs its own once, when its script
// engine starts); every fault that is not an overflow is passed on to them.
// Call on the main thread once the script engine has started.
void reclaim_fault_signals();

}  // namespace base
