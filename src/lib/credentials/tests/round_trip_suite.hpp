#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/lib/credentials/credential_store.hpp"

namespace host {

// Cases that any credential store must pass, whatever keeps the credentials.
// Free of any test framework so that the Windows store runs them too. Each
// case uses a key of its own and leaves nothing behind when it passes.
struct RoundTripCase {
  std::string_view name;
  // Gives a line for each thing that went wrong; none when the case passed.
  std::vector<std::string> (*run)(CredentialStore& store);
};

std::span<const RoundTripCase> round_trip_cases();

// Names a case in a test framework's messages.
inline void PrintTo(const RoundTripCase& test_case, std::ostream* out) { *out << test_case.name; }

}  // namespace host
