import { QueryClient } from "@tanstack/react-query";

// The cache of service requests with the library's defaults: answers stale at
// once, three retries after 1, 2 and 4 seconds, repeated when the document is
// shown again or the network returns, unused answers dropped after 5 minutes,
// changing requests not retried.
export function createRequestCache(): QueryClient {
  return new QueryClient();
}
