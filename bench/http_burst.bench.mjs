// A burst of small fetches through the HTTP service: 1,000 parallel fetches
// of 1 KiB each from the page, against `curl` fetching the same addresses
// through the same loopback proxy in the same run. Run after a build:
//   node bench/http_burst.bench.mjs [path of the probe build]
// Prints the time of both and their ratio, and of the host: resident memory
// and open sockets before, at most during, and at times after the burst.

import { execFile } from "node:child_process";
import { readdirSync, readlinkSync } from "node:fs";
import { promisify } from "node:util";
import { sleep, startDesktop, startHost, waitFor } from "../tests/e2e/desktop.mjs";
import { startHttpServer } from "../tests/e2e/http_server.mjs";
import { installFetch } from "../tests/e2e/page_bundles.mjs";
import { statusKiB } from "./processes.mjs";

const run = promisify(execFile);
const probe = process.argv[2] ?? new URL("../build/tests/e2e/tessaloom_probe", import.meta.url).pathname;
const fetches = 1000;
const bodyBytes = 1024;
// The development server's address is the one plain-HTTP entry of the
// allow list; the proxy serves it.
const url = (i) => `http://localhost:4000/bytes?size=${bodyBytes}&n=${i}`;
const urls = Array.from({ length: fetches }, (_, i) => url(i));

// Open file descriptors of `pid`, and how many of them are sockets.
function descriptors(pid) {
  const names = readdirSync(`/proc/${pid}/fd`);
  let sockets = 0;
  for (const name of names) {
    try {
      if (readlinkSync(`/proc/${pid}/fd/${name}`).startsWith("socket:")) sockets++;
    } catch {
      // closed while read
    }
  }
  return { open: names.length, sockets };
}

const reading = (pid) => ({ residentKiB: statusKiB(pid, "VmRSS"), ...descriptors(pid) });
const mib = (kib) => `${(kib / 1024).toFixed(0)} MiB`;
const describe = (r) => `${mib(r.residentKiB)} resident, ${r.sockets} sockets, ${r.open} open files`;

async function curlBurst(proxy) {
  const started = performance.now();
  const args = ["-s", "-x", proxy, "--parallel", "--parallel-max", "100", "-w", "%{size_download}\\n"];
  for (const u of urls) args.push("-o", "/dev/null", u);
  const { stdout } = await run("curl", args, { maxBuffer: 1 << 20 });
  const bytes = stdout.trim().split("\n").reduce((sum, n) => sum + Number(n), 0);
  return { bytes, ms: performance.now() - started };
}

const pageBurst = (host) =>
  host.evaluate(`
    const started = performance.now();
    const sizes = await Promise.all(${JSON.stringify(urls)}.map(async (url) =>
      (await (await window.hostFetch(url)).arrayBuffer()).byteLength));
    return { bytes: sizes.reduce((a, b) => a + b, 0), ms: performance.now() - started };`);

const desktop = await startDesktop();
const server = await startHttpServer();
try {
  const host = startHost(desktop, { binary: probe, env: { HTTP_PROXY: server.proxy, NO_PROXY: "", ALL_PROXY: "" } });
  const pid = host.child.pid;
  await waitFor(() => host.evaluate("return document.readyState === 'complete' && !!window.__TESSALOOM_INTERNALS__"), {
    what: "the page",
  });
  await installFetch(host);
  // One small fetch first, so that the service's start is not counted.
  await host.evaluate(`await (await window.hostFetch(${JSON.stringify(url(-1))})).arrayBuffer(); return true`);
  const before = reading(pid);

  let sampling = true;
  const peak = { ...before };
  const sampler = (async () => {
    while (sampling) {
      const now = reading(pid);
      for (const key of Object.keys(peak)) peak[key] = Math.max(peak[key], now[key]);
      await sleep(20);
    }
  })();
  const page = await pageBurst(host);
  sampling = false;
  await sampler;
  if (page.bytes !== fetches * bodyBytes) throw new Error(`the page received ${page.bytes} bytes`);
  const after = [];
  for (const seconds of [1, 5, 15]) {
    await sleep((seconds - (after.at(-1)?.seconds ?? 0)) * 1000);
    after.push({ seconds, ...reading(pid) });
  }
  host.kill();

  const curl = await curlBurst(server.proxy);
  if (curl.bytes !== fetches * bodyBytes) throw new Error(`curl received ${curl.bytes} bytes`);

  console.log(`${fetches} parallel fetches of ${bodyBytes} bytes:`);
  console.log(`  through the host into the page: ${page.ms.toFixed(0)} ms`);
  console.log(`  curl, same addresses and proxy (100 at a time): ${curl.ms.toFixed(0)} ms`);
  console.log(`  ratio page / curl: ${(page.ms / curl.ms).toFixed(2)}`);
  console.log(`host before: ${describe(before)}`);
  console.log(`host at most during the burst: ${describe(peak)}`);
  for (const r of after) console.log(`host ${r.seconds} s after: ${describe(r)}`);
} finally {
  server.close();
  await desktop.close();
}
