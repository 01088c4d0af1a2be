/*
 * Checks the content security policy built for a page, with and without a usable reporting DSN.
 */
#include "platform/page_network_policy.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

// From the DSN only scheme, host and port reach connect-src: Reports.Example:443 over https
// becomes reports.example, in lower case and without the default port, while port 4100 stays. The
// key and the path are dropped.
TEST(PageNetworkPolicy, AllowsOnlyTheHostsOwnSchemesAndTheReportingOrigin) {
  const std::string local = "default-src 'self' tessaloom: ipc: data: blob: 'unsafe-inline' 'unsafe-eval' "
                            "'wasm-unsafe-eval'; worker-src 'none'; form-action 'self'";
  struct Case {
    const char* dsn;
    std::string policy;
  };
  const Case cases[] = {
      {"", local},
      {"https://public@o1.ingest.example.io/42", local + "; connect-src 'self' tessaloom: ipc: data: blob: https://o1.ingest.example.io"},
      {"http://tessaloom@127.0.0.1:4100/1", local + "; connect-src 'self' tessaloom: ipc: data: blob: http://127.0.0.1:4100"},
      {"https://key@Reports.Example:443/7", local + "; connect-src 'self' tessaloom: ipc: data: blob: https://reports.example"},
      // Nothing else is opened for a DSN that names no web endpoint.
      {"ws://key@reports.example/7", local},
      {"not a dsn", local},
  };
  for (const auto& c : cases) EXPECT_EQ(page_network_policy(c.dsn), c.policy) << c.dsn;
}

}  // namespace
}  // namespace platform
