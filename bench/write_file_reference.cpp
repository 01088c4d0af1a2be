// The reference of bench/write_file.bench.mjs: writes the same bytes as the
// page does, with the file service's own write (unnamed file in the target's
// folder, flushed, named and renamed over it), directly from C++.
//   write_file_reference <path> <mebibytes> <repeats>
// Prints the time of each write in milliseconds, as a JSON list.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/services/files/replace_file.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: write_file_reference <path> <mebibytes> <repeats>\n", stderr);
    return 2;
  }
  const std::string path = argv[1];
  const std::size_t size = std::stoul(argv[2]) * 1024 * 1024;
  const int repeats = std::stoi(argv[3]);

  // The page's pattern: byte i is (i * 31 + 7) mod 256.
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);

  std::string times = "[";
  for (int run = 0; run < repeats; ++run) {
    const auto start = std::chrono::steady_clock::now();
    if (auto written = platform::replace_file(path, bytes); !written) {
      std::fprintf(stderr, "write failed: %s\n", written.error().os_text.c_str());
      return 1;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    times += (run ? "," : "") + std::to_string(took.count());
  }
  std::printf("%s]\n", times.c_str());
  return 0;
}
