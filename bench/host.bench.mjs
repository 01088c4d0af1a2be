// Figures of the host: start-up, idle memory, bridge round trip and the
// throughput of a raw-bytes call. Run after a build:
//   node bench/host.bench.mjs [path of the probe build]
// Each figure is printed with a ratio against a reference measured in the
// same run.

import { startDesktop, startHost, trayIcon, waitFor, sleep } from "../tests/e2e/desktop.mjs";
import { descendants, memoryKiB } from "./processes.mjs";

const probe = process.argv[2] ?? new URL("../build/tests/e2e/tessaloom_probe", import.meta.url).pathname;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

const desktop = await startDesktop();
try {
  // Start-up: process start to tray icon shown and to page loaded.
  const toTray = [];
  const toPage = [];
  for (let run = 0; run < 5; run++) {
    const started = performance.now();
    const host = startHost(desktop, { binary: probe });
    await waitFor(() => trayIcon(desktop), { every: 5, what: "the tray icon" });
    toTray.push(performance.now() - started);
    await waitFor(() => host.evaluate("return document.readyState === 'complete'"), { every: 5, what: "the page" });
    toPage.push(performance.now() - started);
    host.kill();
    await host.exited;
    await waitFor(async () => !(await trayIcon(desktop)), { what: "the tray icon to go" });
  }
  console.log(`start to tray icon shown: median ${median(toTray).toFixed(0)} ms over 5 starts`);
  console.log(`start to page loaded:     median ${median(toPage).toFixed(0)} ms (${(median(toPage) / median(toTray)).toFixed(2)} x the tray time)`);

  const host = startHost(desktop, { binary: probe });
  await waitFor(() => host.evaluate("return document.readyState === 'complete'"), { what: "the page" });

  // Idle memory.
  await sleep(3000);
  const hostMemory = memoryKiB(host.child.pid);
  const webMemory = descendants(host.child.pid)
    .map(({ pid }) => memoryKiB(pid))
    .reduce((sum, m) => ({ resident: sum.resident + m.resident, private: sum.private + m.private }), { resident: 0, private: 0 });
  const mib = (kib) => (kib / 1024).toFixed(1);
  console.log(
    `memory at idle: host ${mib(hostMemory.resident)} MiB resident (${mib(hostMemory.private)} MiB private), ` +
      `web view processes ${mib(webMemory.resident)} MiB resident (${mib(webMemory.private)} MiB private)`,
  );

  // Bridge round trip of a small JSON call, against the raw-bytes path. The
  // page's clock counts whole milliseconds, so calls are timed in groups of
  // ten sequential calls and each group gives one per-call figure.
  const timings = await host.evaluate(`
    const invoke = window.__TESSALOOM_INTERNALS__.invoke;
    const timeGroups = async (groups, call) => {
      const perCall = [];
      for (let g = 0; g < groups; g++) {
        const t = performance.now();
        for (let i = 0; i < 10; i++) await call();
        perCall.push((performance.now() - t) / 10);
      }
      return perCall;
    };
    const json = await timeGroups(1000, () => invoke('greet', { name: 'bench' }));
    const raw = await timeGroups(200, () => invoke('greet', new Uint8Array(16)).catch(() => {}));
    return { json, raw };`);
  const jsonMedian = median(timings.json);
  console.log(
    `bridge round trip (small JSON call, 10,000 calls in groups of 10): median ${(jsonMedian * 1000).toFixed(0)} µs, ` +
      `99th percentile ${(percentile(timings.json, 0.99) * 1000).toFixed(0)} µs; ` +
      `the raw-bytes path takes ${(median(timings.raw) / jsonMedian).toFixed(2)} x as long`,
  );

  // Throughput of a 64 MiB raw-bytes call, against copying the same bytes in the page.
  const throughput = await host.evaluate(`
    const invoke = window.__TESSALOOM_INTERNALS__.invoke;
    const bytes = new Uint8Array(64 * 1024 * 1024);
    for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;
    const runs = [];
    for (let i = 0; i < 3; i++) {
      const t = performance.now();
      await invoke('greet', bytes).catch(() => {});
      runs.push(performance.now() - t);
    }
    const t = performance.now();
    const copy = bytes.slice();
    const copyTime = performance.now() - t;
    return { call: runs.sort((a, b) => a - b)[1], copy: copyTime, check: copy[4096] };`);
  const mibPerSecond = (64 / throughput.call) * 1000;
  console.log(
    `64 MiB raw-bytes call: ${throughput.call.toFixed(0)} ms, ${mibPerSecond.toFixed(0)} MiB/s; ` +
      `${(throughput.call / throughput.copy).toFixed(1)} x the time of copying the bytes in the page`,
  );
  host.kill();
} finally {
  await desktop.close();
}
