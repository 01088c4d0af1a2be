// The page's fetch through the real host's HTTP service: the host is pointed
// at a loopback server as its proxy (HTTP_PROXY, HTTPS_PROXY), so requests
// to the shipped allow list's hosts arrive there without a real network.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { statSync } from "node:fs";
import { join } from "node:path";
import { appClass, startDesktop, startHost, trayIcon, waitFor } from "./desktop.mjs";
import { startHttpServer } from "./http_server.mjs";
import { installFetch } from "./page_bundles.mjs";

let desktop;
let server;
before(async () => {
  desktop = await startDesktop();
  server = await startHttpServer();
});
after(async () => {
  server?.close();
  await desktop?.close();
});

async function startReady() {
  const host = startHost(desktop, {
    env: { HTTP_PROXY: server.proxy, HTTPS_PROXY: server.proxy, NO_PROXY: "", ALL_PROXY: "" },
  });
  await waitFor(() => trayIcon(desktop), { what: "the tray icon" });
  await host.pageReady();
  await installFetch(host);
  return host;
}

// Runs `body` in the page with `fetch` bound to the page's host fetch.
const inPage = (host, body) => host.evaluate(`const fetch = window.hostFetch; ${body}`);

const echoOf = (host, url, init = {}) =>
  inPage(
    host,
    `const response = await fetch(${JSON.stringify(url)}, ${JSON.stringify(init)});
     return { status: response.status, url: response.url, echo: await response.json() };`,
  );

test("a call goes out with the page's headers, then Content-Length 0, the User-Agent and the page's Origin", async () => {
  const host = await startReady();
  try {
    const { status, url, echo } = await echoOf(host, "http://localhost:4000/echo", {
      method: "POST",
      headers: { "X-Page": "1" },
    });
    assert.equal(status, 200);
    assert.equal(url, "http://localhost:4000/echo");
    assert.equal(echo.proxied, true);
    // Host and Proxy-Connection are curl's own, for the proxy.
    assert.deepEqual(
      echo.headers.filter(([name]) => name !== "Host" && name !== "Proxy-Connection"),
      [
        ["x-page", "1"],
        ["Content-Length", "0"],
        ["User-Agent", "tessaloom-http/1.0"],
        ["Origin", "tessaloom://localhost"],
      ],
    );
    assert.equal(host.stderr, "");
  } finally {
    host.kill();
  }
});

test("a URL outside the allow list fails with the scope text and nothing goes out", async () => {
  const host = await startReady();
  try {
    await server.reset();
    for (const url of ["http://localhost:4001/echo", "https://example.com/", "http://127.0.0.1:4000/echo"]) {
      const outcome = await inPage(host, `try { await fetch(${JSON.stringify(url)}); return "sent"; } catch (e) { return e; }`);
      assert.equal(outcome, `url not allowed on the configured scope: ${url}`);
    }
    assert.deepEqual((await server.stats()).requests, []);
  } finally {
    host.kill();
  }
});

test("a large body reaches the page whole and in order", async () => {
  const host = await startReady();
  try {
    const size = 24 * 1024 * 1024;
    const result = await inPage(
      host,
      `const bytes = new Uint8Array(await (await fetch("http://localhost:4000/bytes?size=${size}")).arrayBuffer());
       let wrong = -1;
       for (let i = 0; i < bytes.length; i++) if (bytes[i] !== i % 251) { wrong = i; break; }
       return { length: bytes.length, wrong };`,
    );
    assert.deepEqual(result, { length: size, wrong: -1 });
  } finally {
    host.kill();
  }
});

test("HTTPS to a service host goes through the proxy's tunnel and trusts the built-in roots", async (t) => {
  if (!server.ports.https) return t.skip("the build trusts no test authority");
  const host = await startReady();
  try {
    const { echo } = await echoOf(host, "https://api.tessaloom.example/echo");
    assert.equal(echo.tunnel, "api.tessaloom.example:443");
    assert.equal(echo.listener, "https");
  } finally {
    host.kill();
  }
});

test("a cookie set in one run is sent in the next, from a file only the user reads", async () => {
  let host = await startReady();
  try {
    await echoOf(host, "http://localhost:4000/cookie?set=kept%3Dyes%3B%20Max-Age%3D3600");
  } finally {
    host.kill();
    await host.exited;
  }
  const jar = join(desktop.env.XDG_DATA_HOME, appClass, ".cookies");
  assert.equal(statSync(jar).mode & 0o777, 0o600);

  host = await startReady();
  try {
    const { echo } = await echoOf(host, "http://localhost:4000/echo");
    assert.deepEqual(echo.headers.find(([name]) => name === "Cookie"), ["Cookie", "kept=yes"]);
  } finally {
    host.kill();
  }
});
