#pragma once

namespace host {

// Makes a stack overflow of the calling thread end the process with the
// line "thread '<name>' has overflowed its stack" on standard error. Call
// once on each thread, after naming it.
void watch_stack_overflow();

}  // namespace host
