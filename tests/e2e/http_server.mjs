// The loopback server of the HTTP service's tests
// (platform/services/http/tests/http_test_server.mjs), for the end-to-end
// tests and the benchmark: plain HTTP that is also the proxy the host is
// pointed at, and, when the build trusts the test authority, HTTPS behind the
// proxy's tunnels.

import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const script = fileURLToPath(new URL("../../platform/services/http/tests/http_test_server.mjs", import.meta.url));

// `authority`: the build's test authority folder, when it has one.
export async function startHttpServer(authority = process.env.TESSALOOM_HTTP_TEST_AUTHORITY_DIR) {
  const args = [script];
  if (authority && existsSync(`${authority}/ca.key`)) args.push("--authority", authority);
  const child = spawn(process.execPath, args, { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const [ports] = await new Promise((resolve) => lines.once("line", (line) => resolve([JSON.parse(line)])));
  const control = (method, path) =>
    fetch(`http://127.0.0.1:${ports.control}${path}`, { method }).then((response) => response.json());
  return {
    ports,
    proxy: `http://127.0.0.1:${ports.http}`,
    stats: () => control("GET", "/stats"),
    reset: () => control("POST", "/reset"),
    close: () => child.kill("SIGTERM"),
  };
}
