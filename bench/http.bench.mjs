// Throughput of the HTTP service into the page: three parallel downloads of
// 100 MiB each from a loopback server, through the host's service and the
// page's fetch, against `curl` fetching the same three files the same way
// (through the same loopback proxy) in the same run. Run after a build:
//   node bench/http.bench.mjs [path of the probe build]
// Prints both throughputs, their ratio, and the peak resident memory of the
// host and of the web view's processes.

import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { startDesktop, startHost, waitFor } from "../tests/e2e/desktop.mjs";
import { startHttpServer } from "../tests/e2e/http_server.mjs";
import { installFetch } from "../tests/e2e/page_bundles.mjs";
import { descendants, statusKiB } from "./processes.mjs";

const run = promisify(execFile);
const probe = process.argv[2] ?? new URL("../build/tests/e2e/tessaloom_probe", import.meta.url).pathname;
const fileBytes = 100 * 1024 * 1024;
const files = 3;
const rounds = 3;
// The development server's address is the one plain-HTTP entry of the
// allow list; the proxy serves it.
const url = (i) => `http://localhost:4000/bytes?size=${fileBytes}&file=${i}`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mibPerSecond = (bytes, ms) => bytes / (1024 * 1024) / (ms / 1000);

async function curlRound(proxy) {
  const started = performance.now();
  const sizes = await Promise.all(
    Array.from({ length: files }, (_, i) =>
      run("curl", ["-s", "-o", "/dev/null", "-w", "%{size_download}", "-x", proxy, url(i)]).then(({ stdout }) => Number(stdout)),
    ),
  );
  return { bytes: sizes.reduce((a, b) => a + b, 0), ms: performance.now() - started };
}

// Counts the bytes the page receives; nothing is kept.
const pageRound = (host) =>
  host.evaluate(`
    const started = performance.now();
    const counts = await Promise.all([${Array.from({ length: files }, (_, i) => JSON.stringify(url(i))).join(", ")}].map(async (url) => {
      const reader = (await window.hostFetch(url)).body.getReader();
      let bytes = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) return bytes;
        bytes += value.length;
      }
    }));
    return { bytes: counts.reduce((a, b) => a + b, 0), ms: performance.now() - started };`);

const desktop = await startDesktop();
const server = await startHttpServer();
try {
  const host = startHost(desktop, { binary: probe, env: { HTTP_PROXY: server.proxy, NO_PROXY: "", ALL_PROXY: "" } });
  await waitFor(() => host.evaluate("return document.readyState === 'complete' && !!window.__TESSALOOM_INTERNALS__"), {
    what: "the page",
  });
  await installFetch(host);
  const web = descendants(host.child.pid).filter(({ comm }) => comm.startsWith("WebKitWebProces"));
  const before = { host: statusKiB(host.child.pid, "VmRSS"), web: web.reduce((s, { pid }) => s + statusKiB(pid, "VmRSS"), 0) };

  const page = [];
  const curl = [];
  for (let round = 0; round < rounds; round++) {
    const p = await pageRound(host);
    if (p.bytes !== files * fileBytes) throw new Error(`the page received ${p.bytes} bytes`);
    page.push(p.ms);
    const c = await curlRound(server.proxy);
    if (c.bytes !== files * fileBytes) throw new Error(`curl received ${c.bytes} bytes`);
    curl.push(c.ms);
  }
  const peak = { host: statusKiB(host.child.pid, "VmHWM"), web: web.reduce((s, { pid }) => s + statusKiB(pid, "VmHWM"), 0) };
  host.kill();

  const total = files * fileBytes;
  const pageRate = mibPerSecond(total, median(page));
  const curlRate = mibPerSecond(total, median(curl));
  console.log(`${files} parallel downloads of ${fileBytes / 1024 / 1024} MiB, median of ${rounds} rounds:`);
  console.log(`  through the host into the page: ${median(page).toFixed(0)} ms, ${pageRate.toFixed(0)} MiB/s`);
  console.log(`  curl, same files and proxy:     ${median(curl).toFixed(0)} ms, ${curlRate.toFixed(0)} MiB/s`);
  console.log(`  ratio page / curl: ${(pageRate / curlRate).toFixed(2)}`);
  console.log(
    `peak resident memory: host ${(peak.host / 1024).toFixed(0)} MiB (${(before.host / 1024).toFixed(0)} MiB before), ` +
      `web view ${(peak.web / 1024).toFixed(0)} MiB (${(before.web / 1024).toFixed(0)} MiB before)`,
  );
} finally {
  server.close();
  await desktop.close();
}
