// Replaces the global allocation functions of the host process: when memory
// runs out, the process writes "memory allocation of N bytes failed" and is
// stopped at once.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Formats on the stack and calls write directly, so the report does not itself go through operator
// new. The longest line fits: 21 characters, up to 20 digits for a 64-bit size and 14 more make
// 55, plus the closing NUL.
[[noreturn]] void out_of_memory(std::size_t size) {
  char line[64];
  const int length = std::snprintf(line, sizeof line, "memory allocation of %zu bytes failed\n", size);
  if (length > 0) {
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line, static_cast<std::size_t>(length));
  }
  std::abort();
}

void* allocate(std::size_t size) {
  // malloc(0) may return null, which would look like exhausted memory, so an empty request takes
  // one byte.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  out_of_memory(size);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  void* memory = nullptr;
  // posix_memalign accepts only powers of two that are multiples of the pointer size; with 8-byte
  // pointers an alignment of 4 is raised to 8. It returns its error instead of setting errno.
  if (::posix_memalign(&memory, align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size) == 0) {
    return memory;
  }
  out_of_memory(size);
}

}  // namespace

// None of these forms throws std::bad_alloc: a failed request ends the process.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
// free takes memory from both malloc and posix_memalign and ignores null, so every form of delete
// can disregard size and alignment.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
