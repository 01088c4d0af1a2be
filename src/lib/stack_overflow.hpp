#pragma once

namespace host {

// Makes a stack overflow of the calling thread end the process with the
// line "thread '<name>' has overflowed its stack" on standard error. Call
// once on each thread, after naming it.
void watch_stack_overflow();

// Puts the overflow report back in front of handlers of SIGSEGV and SIGBUS
// installed since (the web engine installs its own once, when its script
// engine starts); every fault that is not an overflow is passed on to them.
// Call on the main thread once the script engine has started.
void reclaim_fault_signals();

}  // namespace host
