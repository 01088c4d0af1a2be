// Runs the credential store cases against the Windows Credential Manager.
// Built with mingw-w64 and run under Wine, where no test framework exists.
#include <cstdio>

#include "src/lib/credentials/tests/round_trip_suite.hpp"
#include "src/lib/credentials/windows/windows_credential_store.hpp"

int main() {
  host::WindowsCredentialStore store;
  int passed = 0;
  int failed = 0;
  for (const auto& test_case : host::round_trip_cases()) {
    const auto failures = test_case.run(store);
    std::printf("%s %.*s\n", failures.empty() ? "PASS" : "FAIL", static_cast<int>(test_case.name.size()),
                test_case.name.data());
    for (const auto& failure : failures) std::printf("  %s\n", failure.c_str());
    if (failures.empty()) {
      ++passed;
    } else {
      ++failed;
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
