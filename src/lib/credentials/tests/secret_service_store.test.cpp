// Needs a reachable, unlocked Secret Service: run it through
// with_unlocked_keyring.sh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/lib/credentials/linux/secret_service_store.hpp"
#include "src/lib/credentials/tests/round_trip_suite.hpp"

namespace host {
namespace {

class SecretServiceRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(SecretServiceRoundTrip, Passes) {
  SecretServiceCredentialStore store;
  EXPECT_THAT(GetParam().run(store), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SecretServiceRoundTrip, testing::ValuesIn(round_trip_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace host
