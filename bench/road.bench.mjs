// The road of the media bytes, from the service to the disk: the real host
// with the download engine in its page (tests/e2e/page/download_engine.ts)
// against the mock service, which serves assets whose bytes it makes while
// it sends them, over loopback HTTP (the service is the host's proxy). Run
// after a build:
//   node bench/road.bench.mjs [path of the probe build]
// Prints:
// - three waiting assets of 100 MiB: the time from the poll to the third
//   accept, against `curl -o` of the same three URLs in parallel into the
//   same folder in the same run (median of three rounds), and the ratio of
//   the throughputs engine / curl; then the same against curl followed by a
//   flush of its three files to disk, since the engine flushes each file
//   before it accepts the asset and curl does not;
// - one waiting asset of 2 GiB: the growth of the resident memory of the
//   host and of the web view's processes while it downloads (sampled every
//   50 ms), and their peaks.

import { execFile } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { startDesktop, startHost, waitFor } from "../tests/e2e/desktop.mjs";
import { installDownloads } from "../tests/e2e/page_bundles.mjs";
import { DEMO_ACCOUNT, startMockService } from "../tools/mock-service/mock-service.mjs";
import { hostAndWebView, watchResidentMemory } from "./processes.mjs";

const run = promisify(execFile);
const probe = process.argv[2] ?? new URL("../build/tests/e2e/tessaloom_probe", import.meta.url).pathname;
const MiB = 1024 * 1024;
const assetBytes = 100 * MiB;
const assets = 3;
const rounds = 3;
const bigBytes = 2048 * MiB;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mibPerSecond = (bytes, ms) => bytes / MiB / (ms / 1000);
const mib = (kib) => `${(kib / 1024).toFixed(0)} MiB`;

const folder = mkdtempSync(join(tmpdir(), "tessaloom-road-"));
const engineFolder = join(folder, "engine");
const curlFolder = join(folder, "curl");
const emptyFolder = (path) => rmSync(path, { recursive: true, force: true });
const filesIn = (path) => readdirSync(path).map((name) => statSync(join(path, name)).size);

const service = await startMockService({ port: 0 });
const desktop = await startDesktop();
try {
  const host = startHost(desktop, { binary: probe, env: { HTTP_PROXY: service.url, NO_PROXY: "", ALL_PROXY: "" } });
  await waitFor(() => host.evaluate("return document.readyState === 'complete' && !!window.__TESSALOOM_INTERNALS__"), {
    what: "the page",
  });
  await installDownloads(host);
  await host.evaluate(`
    await window.downloads.signIn(${JSON.stringify(DEMO_ACCOUNT.email)}, ${JSON.stringify(DEMO_ACCOUNT.password)});
    await window.downloads.storeSettings({
      firstSteps: false, directory: ${JSON.stringify(folder)}, folderPath: "engine",
      fileNamePattern: "{{ fileType }}_{{ assetDate }}_{{ userInitials }}", ignoreOldAssets: true,
    });
    return true;`);
  // The seeded assets arrived before the registration: only those of the
  // benchmark wait.
  service.reset();
  await host.evaluate(`
    await window.downloads.signIn(${JSON.stringify(DEMO_ACCOUNT.email)}, ${JSON.stringify(DEMO_ACCOUNT.password)});
    window.downloads.start();
    return true;`);
  await waitFor(() => service.callsOf("assets").length === 1, { what: "the first poll" });

  const settled = () => service.callsOf("accept").length + service.callsOf("decline").length;
  const failIfDeclined = async () => {
    if (service.callsOf("decline").length > 0) {
      throw new Error(`declined: ${await host.evaluate("return window.downloads.failures.join('; ')")}`);
    }
  };
  // Adds the assets, polls and waits until each is settled; gives the time.
  async function engineRound(sizes, seed) {
    service.clearCalls();
    for (const [i, size] of sizes.entries()) service.addAsset({ media: "mp4", size, seed: `${seed}-${i}` });
    const started = Date.now();
    await host.evaluate("await window.downloads.poll(); return true");
    await waitFor(async () => settled() === sizes.length, { ms: 600_000, every: 2, what: "the accepts" });
    await failIfDeclined();
    // Timed to the service's receipt of the last accept: the waiting above
    // shares its event loop with the service, which notices later.
    return Math.max(...service.callsOf("accept").map((call) => Date.parse(call.at))) - started;
  }

  const { accessToken } = await service.demoTokens();
  // The media URLs of the assets the engine fetched last.
  const mediaUrls = () => service.callsOf("media").map((call) => `http://localhost:4000${call.path}?w=1920`);
  // The time of curl alone, and with the flush of its files to disk (coreutils'
  // `sync` with a file flushes that file).
  async function curlRound(urls) {
    const started = performance.now();
    const files = urls.map((url, i) => join(curlFolder, `curl-${i}.mp4`));
    await Promise.all(
      urls.map((url, i) =>
        run("curl", ["-s", "-f", "-o", files[i], "--create-dirs", "-x", service.url,
          "-H", `Authorization: Bearer ${accessToken}`, url]),
      ),
    );
    const fetched = performance.now() - started;
    await Promise.all(files.map((file) => run("sync", [file])));
    return { fetched, flushed: performance.now() - started };
  }

  const engineTimes = [];
  const curlTimes = [];
  const flushedCurlTimes = [];
  for (let round = 0; round < rounds; round++) {
    engineTimes.push(await engineRound(Array(assets).fill(assetBytes), `round-${round}`));
    const written = filesIn(engineFolder);
    if (written.length !== assets || written.some((size) => size !== assetBytes)) throw new Error(`the engine wrote ${written}`);
    emptyFolder(engineFolder);
    const times = await curlRound(mediaUrls());
    curlTimes.push(times.fetched);
    flushedCurlTimes.push(times.flushed);
    const fetched = filesIn(curlFolder);
    if (fetched.length !== assets || fetched.some((size) => size !== assetBytes)) throw new Error(`curl wrote ${fetched}`);
    emptyFolder(curlFolder);
  }
  const total = assets * assetBytes;
  const engineRate = mibPerSecond(total, median(engineTimes));
  const curlRate = mibPerSecond(total, median(curlTimes));
  console.log(`${assets} waiting assets of ${assetBytes / MiB} MiB, median of ${rounds} rounds:`);
  console.log(`  engine, poll to third accept: ${median(engineTimes).toFixed(0)} ms, ${engineRate.toFixed(0)} MiB/s`);
  console.log(`  curl -o, the three in parallel: ${median(curlTimes).toFixed(0)} ms, ${curlRate.toFixed(0)} MiB/s`);
  console.log(`  ratio engine / curl: ${(engineRate / curlRate).toFixed(2)}`);
  const flushedCurlRate = mibPerSecond(total, median(flushedCurlTimes));
  console.log(`  curl -o, then its files flushed to disk: ${median(flushedCurlTimes).toFixed(0)} ms, ${flushedCurlRate.toFixed(0)} MiB/s`);
  console.log(`  ratio engine / curl with the flush: ${(engineRate / flushedCurlRate).toFixed(2)}`);

  // One big asset: memory while it downloads.
  const memory = watchResidentMemory(host.child.pid, 50);
  let outcome;
  const started = Date.now();
  let ms;
  try {
    ms = await engineRound([bigBytes], "big");
    const written = filesIn(engineFolder);
    outcome = written.length === 1 && written[0] === bigBytes ? "accepted, file complete" : `accepted, files ${written}`;
  } catch (error) {
    outcome = `failed: ${error.message}`;
    ms = Date.now() - started;
  }
  await memory.stop();
  const { first: before, highest } = memory;
  const peak = hostAndWebView(host.child.pid, "VmHWM");
  emptyFolder(engineFolder);
  console.log(`one waiting asset of ${bigBytes / MiB} MiB: ${outcome} in ${ms.toFixed(0)} ms`);
  console.log(`  resident memory growth: host ${mib(highest.host - before.host)}, web view ${mib(highest.web - before.web)}`);
  console.log(
    `  peak resident memory: host ${mib(peak.host)} (${mib(before.host)} before), web view ${mib(peak.web)} (${mib(before.web)} before)`,
  );
  host.kill();
} finally {
  await service.close();
  await desktop.close();
  rmSync(folder, { recursive: true, force: true });
}
