// The two reports written when the process is stopped at once: a stack
// overflow of a thread and exhausted memory.

#include <gtest/gtest.h>

#include <new>
#include <thread>

#include "platform/fatal.hpp"
#include "src/lib/stack_overflow.hpp"

namespace host {
namespace {

// Recurses until the stack is exhausted; the volatile buffer keeps each frame.
int exhaust_stack(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return 0;  // never: depth only grows
  return exhaust_stack(depth + 1) + frame[0];
}

TEST(CrashReports, AStackOverflowNamesTheThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::thread worker([] {
          platform::set_thread_report_name("deep worker");
          watch_stack_overflow();
          exhaust_stack(0);
        });
        worker.join();
      },
      "^\nthread 'deep worker' has overflowed its stack\n$");
}

TEST(CrashReports, ExhaustedMemoryNamesTheSize) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        void* memory = ::operator new(std::size_t{1} << 62);
        ::operator delete(memory);
      },
      "^memory allocation of 4611686018427387904 bytes failed\n$");
}

}  // namespace
}  // namespace host
