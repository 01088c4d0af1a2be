// Throughput of the file service's write_file through the bridge, for files
// of 1, 16 and 128 MiB, against writing the same bytes directly from C++
// with the same write (build/bench/write_file_reference) in the same run.
// Run after a build:
//   node bench/write_file.bench.mjs [probe build] [reference build]

import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { startDesktop, startHost, trayIcon, waitFor } from "../tests/e2e/desktop.mjs";
import { installWrappers } from "../tests/e2e/page_bundles.mjs";

const probe = process.argv[2] ?? new URL("../build/tests/e2e/tessaloom_probe", import.meta.url).pathname;
const reference = process.argv[3] ?? new URL("../build/bench/write_file_reference", import.meta.url).pathname;
const sizes = [1, 16, 128];
const repeats = 5;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const desktop = await startDesktop();
const host = startHost(desktop, { binary: probe });
try {
  await waitFor(() => trayIcon(desktop).catch(() => undefined), { what: "the tray icon", ms: 20000 });
  await waitFor(() => host.evaluate("return document.readyState === 'complete' && !!window.__TESSALOOM_INTERNALS__"), {
    what: "the page",
  });
  await installWrappers(host);

  console.log(`write_file through the bridge against a direct write from C++ (median of ${repeats})`);
  console.log("size      bridge ms   MiB/s   direct ms   MiB/s   ratio");
  for (const mebibytes of sizes) {
    const viaBridge = join(desktop.home, `bridge-${mebibytes}.bin`);
    const direct = join(desktop.home, `direct-${mebibytes}.bin`);
    const bridgeTimes = await host.evaluate(`
      const bytes = new Uint8Array(${mebibytes} * 1024 * 1024);
      for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31 + 7) & 255;
      const times = [];
      for (let run = 0; run < ${repeats}; run++) {
        const start = performance.now();
        await window.hostWrappers.fs.writeFile(${JSON.stringify(viaBridge)}, bytes);
        times.push(performance.now() - start);
      }
      return times;`);
    const directTimes = JSON.parse(execFileSync(reference, [direct, String(mebibytes), String(repeats)], { encoding: "utf8" }));
    if (!readFileSync(viaBridge).equals(readFileSync(direct))) throw new Error(`the two ${mebibytes} MiB files differ`);

    const bridgeMs = median(bridgeTimes);
    const directMs = median(directTimes);
    const rate = (ms) => (mebibytes / (ms / 1000)).toFixed(0).padStart(7);
    console.log(
      `${String(mebibytes).padStart(4)} MiB ${bridgeMs.toFixed(1).padStart(11)} ${rate(bridgeMs)} ` +
        `${directMs.toFixed(1).padStart(11)} ${rate(directMs)} ${(bridgeMs / directMs).toFixed(2).padStart(7)}`,
    );
  }
} finally {
  host.kill();
  await desktop.close();
}
