// The two reports written when the process is stopped at once: a stack
// overflow of a thread and exhausted memory.

#include <gtest/gtest.h>

#include <new>
#include <thread>

#include "base/named_thread.hpp"
#include "platform/services/worker_pool.hpp"

namespace host {
namespace {

// Recurses until the stack is exhausted; the volatile buffer keeps each frame.
int exhaust_stack(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return 0;  // never: depth only grows
  return exhaust_stack(depth + 1) + frame[0];
}

// The threads the program starts: one of its own, and those of a worker pool.
TEST(CrashReports, AStackOverflowNamesTheThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::thread worker([] {
          base::enter_named_thread("deep worker");
          exhaust_stack(0);
        });
        worker.join();
      },
      "^\nthread 'deep worker' has overflowed its stack\n$");
  EXPECT_DEATH(
      {
        platform::WorkerPool pool("deep pool", 2);
        pool.submit([] { exhaust_stack(0); });
        pool.drain();
      },
      "^\nthread 'deep pool' has overflowed its stack\n$");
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
