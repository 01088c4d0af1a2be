#include "base/stack_overflow.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/fatal.hpp"

namespace base {
namespace {

// Held back for the handler to run on after the stack is exhausted.
constexpr std::size_t reserve_bytes = 20480;

struct StackBounds {
  std::uintptr_t low = 0;  // lowest usable address of the stack
  std::uintptr_t guard = 0;
  char name[64] = {};
};

thread_local StackBounds bounds;

// The stack the handler runs on, given back when its thread ends.
class AlternateStack {
 public:
  AlternateStack() {
    size_ = reserve_bytes + static_cast<std::size_t>(SIGSTKSZ);
    memory_ = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory_ == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory_;
    stack.ss_size = size_;
    ::sigaltstack(&stack, nullptr);
  }
  AlternateStack(const AlternateStack&) = delete;
  AlternateStack& operator=(const AlternateStack&) = delete;
  ~AlternateStack() {
    if (memory_ == MAP_FAILED) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory_, size_);
  }

 private:
  void* memory_;
  std::size_t size_;
};

// The handlers that were in place when ours was installed over them (the
// web engine's, which uses faults of its own on purpose).
struct sigaction chained_segv{};
struct sigaction chained_bus{};
// Set while a fault is passed on, so that a handler that passes it back to
// ours ends in the default action instead of a loop.
thread_local bool passing_on = false;

bool is_function(const struct sigaction& action) {
  if (action.sa_flags & SA_SIGINFO) return action.sa_sigaction != nullptr;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void on_segfault(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // The kernel keeps a gap of 256 pages below a growing stack.
  const std::uintptr_t guard = bounds.guard > 256 * page ? bounds.guard : 256 * page;
  if (bounds.low != 0 && address < bounds.low + page && address + guard >= bounds.low) {
    const char* parts[] = {"\nthread '", bounds.name, "' has overflowed its stack\n"};
    for (const char* part : parts) {
      [[maybe_unused]] const auto written = ::write(STDERR_FILENO, part, std::strlen(part));
    }
    ::signal(SIGABRT, SIG_DFL);
    ::abort();
  }
  // Any other fault goes to the handler found before ours, which may
  // resolve it; otherwise the default action happens when it repeats.
  const struct sigaction& chained = signal == SIGBUS ? chained_bus : chained_segv;
  if (!passing_on && is_function(chained)) {
    passing_on = true;
    if (chained.sa_flags & SA_SIGINFO) {
      chained.sa_sigaction(signal, info, context);
    } else {
      chained.sa_handler(signal);
    }
    passing_on = false;
    return;
  }
  ::signal(signal, SIG_DFL);
}

// Puts our handler in front of `signal`, keeping the one it replaces to
// pass other faults on to; does nothing when ours is already there.
void install_handler(int signal, struct sigaction& chained) {
  struct sigaction current{};
  ::sigaction(signal, nullptr, &current);
  if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == on_segfault) return;
  struct sigaction action{};
  action.sa_sigaction = on_segfault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  chained = current;
  ::sigaction(signal, &action, nullptr);
}

void install_handlers() {
  install_handler(SIGSEGV, chained_segv);
  install_handler(SIGBUS, chained_bus);
}

}  // namespace

void watch_stack_overflow() {
  static std::once_flag installed;
  std::call_once(installed, install_handlers);

  thread_local const AlternateStack alternate_stack;

  pthread_attr_t attributes;
  if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
    void* address = nullptr;
    std::size_t stack_size = 0;
    std::size_t guard = 0;
    ::pthread_attr_getstack(&attributes, &address, &stack_size);
    ::pthread_attr_getguardsize(&attributes, &guard);
    ::pthread_attr_destroy(&attributes);
    bounds.low = reinterpret_cast<std::uintptr_t>(address);
    bounds.guard = guard;
  }
  std::strncpy(bounds.name, base::thread_report_name().c_str(), sizeof bounds.name - 1);
}

void reclaim_fault_signals() { install_handlers(); }

}  // namespace base
