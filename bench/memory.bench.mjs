// Memory of the real app through a user's day: the probe build of the host
// (the page as built, error reporting included, its reports received by the
// mock service) under a virtual display with a compositor, the mock service
// as its proxy. Run after a build:
//   node bench/memory.bench.mjs [path of the probe build]
// First the web engine alone with an empty document and the same levers
// (bench/bare_engine.cpp): what any page costs. Then a user signs in
// through the window, picks the download folder in the real dialog and
// presses "Weiter"; the five demo files download. Prints the
// proportional set size (PSS: each shared page counted in part by every
// process that maps it), the private and the anonymous memory of the host
// and of each of its web view's processes at four points: the login screen
// shown; the home card idle, 10 s after the last download; after the window
// was hidden for 60 s (and the CPU time the app used meanwhile); after 200
// more assets downloaded (history growth), 10 s after the last. Each day
// runs with the engine's memory levers as built ("levers on"), with every
// one at the engine's default ("levers off": TESSALOOM_PROBE_ENGINE_DEFAULTS,
// read by the probe only) and with each on alone; ratios against "levers
// off". Then the time from the start to the login screen drawn (alternating
// starts, medians) and a screenshot of every screen of the road
// (tests/e2e/road.mjs) with the levers on and off, compared pixel by pixel.

import { execFile, spawn } from "node:child_process";
import { once } from "node:events";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { promisify } from "node:util";
import { clickAt, sleep, startDesktop, startHost, trayIcon, visibleWindowIds, waitFor } from "../tests/e2e/desktop.mjs";
import { DEMO_FILES, pickFolder, walkRoad } from "../tests/e2e/road.mjs";
import { appWindow } from "../tests/e2e/road_desktop.mjs";
import { DEMO_ACCOUNT, startMockService } from "../tools/mock-service/mock-service.mjs";
import { descendants, largestMappings, memoryKiB } from "./processes.mjs";

const run = promisify(execFile);
const probe = process.argv[2] ?? new URL("../build/tests/e2e/tessaloom_probe", import.meta.url).pathname;
// Built beside the probe, in the same build's bench/ folder.
const bareEngine = join(dirname(probe), "..", "..", "bench", "bare_engine");
const LOGIN_TEXT = "Gib Benutzername (E-Mail) und Passwort ein";
const MORE_ASSETS = 200;
const TIMED_STARTS = 7;

// The levers of the web view's memory, as the probe names them
// (platform/linux/engine_memory.hpp).
const LEVERS = ["acceleration", "pressure"];
const offExcept = (...kept) => ({ TESSALOOM_PROBE_ENGINE_DEFAULTS: LEVERS.filter((l) => !kept.includes(l)).join(",") });
const ON = { name: "levers on", env: {} };
const OFF = { name: "levers off", env: offExcept() };
const RUNS = [ON, OFF, ...LEVERS.map((lever) => ({ name: `${lever} alone`, env: offExcept(lever) }))];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (kib) => (kib / 1024).toFixed(1);
const processName = (comm) =>
  ({ WebKitWebProces: "web content", WebKitNetworkPr: "network" })[comm] ?? comm;

// Every process of the app: the host and its descendants, with their memory.
function footprint(pid) {
  const processes = [{ pid, comm: "host" }, ...descendants(pid)];
  return processes.flatMap(({ pid: each, comm }) => {
    try {
      return [{ name: processName(comm), pid: each, ...memoryKiB(each) }];
    } catch {
      return []; // ended since it was listed
    }
  });
}
const total = (processes, field) => processes.reduce((sum, p) => sum + p[field], 0);
const describe = (processes) =>
  `${processes.map((p) => `${p.name} ${mib(p.proportional)} (${mib(p.private)})`).join(" + ")} = ` +
  `${mib(total(processes, "proportional"))} MiB PSS (${mib(total(processes, "private"))} private, ` +
  `${mib(total(processes, "anonymous"))} anonymous, ` +
  `${mib(total(processes, "proportional") - total(processes, "anonymous"))} of libraries and files)`;

// CPU time in seconds the app's processes have used so far.
const cpuSeconds = (pid) =>
  [pid, ...descendants(pid).map((p) => p.pid)].reduce((sum, each) => {
    try {
      const fields = readFileSync(`/proc/${each}/stat`, "utf8").split(") ")[1].split(" ");
      return sum + (Number(fields[11]) + Number(fields[12])) / 100; // utime + stime, in ticks of 10 ms
    } catch {
      return sum;
    }
  }, 0);

// Every request of the host, the web view's included, goes to the service.
const proxied = (service) => ({
  HTTP_PROXY: service.url, HTTPS_PROXY: service.url, http_proxy: service.url, https_proxy: service.url,
  NO_PROXY: "", no_proxy: "", ALL_PROXY: "",
});

// Another window takes the focus: the app's window hides, as it does for a user.
async function focusElsewhere(desktop) {
  const other = spawn("xmessage", ["-name", "other-window", "another window"], { env: desktop.env, stdio: "ignore" });
  const [otherId] = await waitFor(() => visibleWindowIds(desktop, "other-window").then((ids) => ids.length && ids), {
    what: "another window",
  });
  await desktop.x("xdotool", "windowactivate", "--sync", otherId);
  await waitFor(async () => (await visibleWindowIds(desktop, "^Tessaloom$")).length === 0, { what: "the window to hide" });
  return other;
}

// One day of use on a desktop of its own; the footprint at each point.
async function dayOfUse({ env }) {
  const desktop = await startDesktop({ compositor: true });
  const service = await startMockService({ port: 0 });
  let host;
  let other;
  try {
    host = startHost(desktop, { binary: probe, env: { ...proxied(service), ...env } });
    const icon = await waitFor(() => trayIcon(desktop).catch(() => undefined), { ms: 60000, what: "the tray icon" });
    const app = appWindow(desktop, host, icon);
    const points = {};
    const settledAfter = async (accepts, ms) => {
      await waitFor(() => service.callsOf("accept").length === accepts, { ms: 180000, every: 200, what: `${accepts} accepts` });
      const last = Math.max(...service.callsOf("accept").map((call) => Date.parse(call.at)));
      await sleep(Math.max(0, last + ms - Date.now()));
    };

    await app.show();
    await app.waitForText(LOGIN_TEXT, 60000);
    await sleep(2000);
    points["login screen"] = footprint(host.child.pid);

    await app.fill("E-Mail", DEMO_ACCOUNT.email);
    await app.fill("Passwort", DEMO_ACCOUNT.password);
    await app.key("Return");
    await app.waitForText("Fast geschafft!");
    const downloads = join(desktop.home, "Meine Downloads");
    mkdirSync(downloads);
    await pickFolder(desktop, app, downloads);
    await app.click("Weiter");
    await settledAfter(DEMO_FILES.length, 10000);
    await app.waitForText(DEMO_FILES.at(-1).path.split("/").at(-1));
    points["home card idle"] = footprint(host.child.pid);
    const webPid = points["home card idle"].find((p) => p.name === "web content")?.pid;
    const mappings = webPid ? largestMappings(webPid, 12) : [];

    other = await focusElsewhere(desktop);
    const cpuBefore = cpuSeconds(host.child.pid);
    await sleep(60000);
    points["hidden 60 s"] = footprint(host.child.pid);
    const hiddenCpu = cpuSeconds(host.child.pid) - cpuBefore;

    for (let i = 0; i < MORE_ASSETS; i++) service.addAsset({ media: "jpeg" });
    await settledAfter(DEMO_FILES.length + MORE_ASSETS, 10000);
    points[`${MORE_ASSETS} more assets`] = footprint(host.child.pid);
    if (service.callsOf("decline").length) throw new Error(`${service.callsOf("decline").length} assets declined`);
    return { points, mappings, hiddenCpu };
  } finally {
    other?.kill();
    host?.kill();
    await host?.exited;
    await service.close();
    await desktop.close();
  }
}

// Start to the login screen drawn: the host is started, its tray icon
// clicked as soon as it shows, and the page asked until it shows the login
// screen and has drawn two frames since.
async function startToLogin(desktop, service, env) {
  const started = performance.now();
  const host = startHost(desktop, { binary: probe, env: { ...proxied(service), ...env } });
  try {
    const icon = await waitFor(() => trayIcon(desktop).catch(() => undefined), { every: 5, ms: 60000, what: "the tray icon" });
    await clickAt(desktop, icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2));
    await waitFor(
      () =>
        host.evaluate(`
          if (!document.body?.innerText.includes(${JSON.stringify(LOGIN_TEXT)})) return false;
          const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
          return Promise.race([frame().then(frame).then(() => true), new Promise((r) => setTimeout(() => r(false), 5000))]);`),
      { every: 10, ms: 60000, what: "the login screen drawn" },
    );
    return performance.now() - started;
  } finally {
    await host.stop();
  }
}

// The screenshots of the road's screens with `run`'s levers, into `folder`.
async function shootRoad(desktop, run, folder) {
  await walkRoad(desktop, { shots: folder, binary: probe, env: run.env });
  rmSync(join(desktop.home, "Meine Downloads"), { recursive: true, force: true });
  await waitFor(async () => !(await trayIcon(desktop).catch(() => undefined)), { what: "the tray icon to leave" });
}

// The number of pixels that differ between two pictures, and the largest
// difference of a colour channel (0 to 255).
async function differingPixels(a, b, diff) {
  const result = await run("compare", ["-metric", "AE", a, b, diff]).catch((error) => error);
  const { stdout } = await run("convert", [a, b, "-compose", "difference", "-composite", "-separate",
    "-evaluate-sequence", "max", "-format", "%[fx:round(maxima*255)]", "info:"]);
  return { pixels: Number((result.stderr ?? "").trim().split(/\s/)[0]), largest: Number(stdout) };
}

// The web engine alone (bench/bare_engine.cpp: an empty document, the same
// levers), 30 s after its start, with a picture of what it shows.
async function engineAlone() {
  const desktop = await startDesktop({ compositor: true });
  const engine = spawn(bareEngine, [], { env: desktop.env, stdio: "ignore" });
  try {
    await sleep(30000);
    return footprint(engine.pid);
  } finally {
    engine.kill();
    await once(engine, "exit");
    await desktop.close();
  }
}

// Memory.
const alone = await engineAlone();
console.log(`the engine alone, an empty document, 30 s after start: ${describe(alone)}`);
const days = new Map();
for (const each of RUNS) {
  days.set(each, await dayOfUse(each));
  console.log(`${each.name}:`);
  for (const [point, processes] of Object.entries(days.get(each).points)) console.log(`  ${point}: ${describe(processes)}`);
  console.log(`  CPU time while hidden 60 s: ${days.get(each).hiddenCpu.toFixed(2)} s`);
}
console.log(
  `the idle home card against the engine alone: ${(total(days.get(ON).points["home card idle"], "proportional") / total(alone, "proportional")).toFixed(2)} of its PSS`,
);
for (const [field, what] of [["proportional", "PSS"], ["anonymous", "anonymous memory"]]) {
  console.log(`ratios of the total ${what} to the levers off:`);
  for (const each of RUNS.filter((r) => r !== OFF)) {
    const ratios = Object.entries(days.get(each).points).map(
      ([point, processes]) => `${point} ${(total(processes, field) / total(days.get(OFF).points[point], field)).toFixed(2)}`,
    );
    console.log(`  ${each.name}: ${ratios.join(", ")}`);
  }
}
for (const each of [ON, OFF]) {
  console.log(`largest mappings of the web content process, home card idle, ${each.name} (PSS, private, MiB):`);
  for (const m of days.get(each).mappings) console.log(`  ${mib(m.proportional).padStart(6)} ${mib(m.private).padStart(6)}  ${m.name}`);
}

// Start to the login screen drawn, the two alternating after a start that
// makes the web view's data folder.
{
  const desktop = await startDesktop({ compositor: true });
  const service = await startMockService({ port: 0 });
  try {
    await startToLogin(desktop, service, ON.env);
    const times = new Map([[ON, []], [OFF, []]]);
    for (let round = 0; round < TIMED_STARTS; round++) {
      for (const each of round % 2 ? [OFF, ON] : [ON, OFF]) times.get(each).push(await startToLogin(desktop, service, each.env));
    }
    const on = median(times.get(ON));
    const off = median(times.get(OFF));
    console.log(`start to login screen drawn, median of ${TIMED_STARTS}: levers on ${on.toFixed(0)} ms, off ${off.toFixed(0)} ms`);
    console.log(`  ratio of the speeds on / off: ${(off / on).toFixed(2)}`);
  } finally {
    await service.close();
    await desktop.close();
  }
}

// Every screen drawn the same with the levers on and off.
{
  const folder = mkdtempSync(join(tmpdir(), "tessaloom-screens-"));
  const desktop = await startDesktop();
  try {
    await shootRoad(desktop, ON, join(folder, "on"));
    await shootRoad(desktop, OFF, join(folder, "off"));
    mkdirSync(join(folder, "diff"));
    console.log(`screens, levers on against off (pictures in ${folder}):`);
    for (const screen of ["login", "first-steps", "home", "settings", "logout"]) {
      const file = `${screen}.png`;
      const { pixels, largest } = await differingPixels(join(folder, "on", file), join(folder, "off", file), join(folder, "diff", file));
      console.log(`  ${screen}: ${pixels === 0 ? "the same" : `${pixels} pixels differ, by at most ${largest} of 255`}`);
    }
  } finally {
    await desktop.close();
  }
}
