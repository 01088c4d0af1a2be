// The self-update in the real host: the page's update run against the mock
// service's update endpoint over HTTPS (the host is pointed at its proxy),
// with the signed Linux installer a program that records its arguments.
// The interval's first run comes 30 s after the page mounts; a start script
// keeps the interval's callback, so that a test runs it at once.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startUpdateService } from "../../tools/mock-service/update-service.mjs";
import { appClass, startDesktop, startHost, trayIcon, waitFor } from "./desktop.mjs";
import { installWrappers } from "./page_bundles.mjs";

// Keeps the callback of the 30-second interval as window.__updateTick, and
// every notice the page shows, in order, in window.__notices.
const startScript = `(() => {
  const setInterval = window.setInterval;
  window.setInterval = (callback, ms, ...rest) => {
    if (ms === 30000) window.__updateTick = callback;
    return setInterval(callback, ms, ...rest);
  };
  window.__notices = [];
  new MutationObserver((changes) => {
    for (const change of changes) {
      for (const node of change.addedNodes) {
        if (node.nodeType !== 1) continue;
        for (const notice of [node, ...node.querySelectorAll("[data-sonner-toast]")]) {
          if (notice.matches("[data-sonner-toast]")) window.__notices.push(notice.dataset.type + ": " + notice.textContent);
        }
      }
    }
  }).observe(document, { childList: true, subtree: true });
})();`;

let desktop;
let updates;
before(async () => {
  desktop = await startDesktop();
  updates = await startUpdateService({
    authority: process.env.TESSALOOM_HTTP_TEST_AUTHORITY_DIR,
    keyDir: process.env.TESSALOOM_UPDATE_TEST_KEY_DIR,
  });
});
after(async () => {
  updates?.close();
  await desktop?.close();
});

// A call that meets the page while it loads again fails; it is simply
// tried again.
const pageReady = (host) =>
  waitFor(
    () => host.evaluate("return document.readyState === 'complete' && !!window.__updateTick").catch(() => false),
    { what: "the page with its update interval" },
  );

// The host with its own temporary folder, its page loaded again with the
// start script, and a store value set but not saved; `env` adds to its
// environment.
async function startReady(env = {}) {
  const temp = mkdtempSync(join(tmpdir(), "tessaloom-update-"));
  const record = join(temp, "arguments.txt");
  const host = startHost(desktop, {
    env: {
      HTTPS_PROXY: updates.proxy,
      HTTP_PROXY: "",
      ALL_PROXY: "",
      NO_PROXY: "",
      TMPDIR: temp,
      TESSALOOM_PROBE_START_SCRIPT: startScript,
      TESSALOOM_RECORD_ARGUMENTS: record,
      ...env,
    },
  });
  await waitFor(() => trayIcon(desktop), { what: "the tray icon" });
  await waitFor(() => host.evaluate("return document.readyState === 'complete'"), { what: "the page" });
  await host.evaluate("location.reload(); return true");
  await pageReady(host);
  await installWrappers(host);
  await host.evaluate(`await new window.hostWrappers.store.StoreFile("settings.json").set("firstSteps", false); return true`);
  return { host, temp, record };
}

// The notices shown so far, once one starts with `prefix`. A host that
// ends first fails the wait.
async function noticesUpTo(host, prefix) {
  const ended = host.exited.then(() => {
    throw new Error(`the host ended before a notice "${prefix}…": ${host.stderr}`);
  });
  const shown = waitFor(
    async () => {
      const seen = await host.evaluate("return window.__notices");
      return seen.some((notice) => notice.startsWith(prefix)) && seen;
    },
    { what: `a notice "${prefix}…"` },
  );
  return Promise.race([shown, ended]);
}

const updaterFolders = (temp) => readdirSync(temp).filter((name) => name.startsWith("Tessaloom-"));

// The probe's stall limit of the updater's transfers, instead of 60 s.
const shortStall = { TESSALOOM_PROBE_UPDATE_STALL_MS: "2000" };
// The probe's time limit of the updater's checks and window of its
// downloads' speed floor, instead of 2 minutes and 60 s.
const shortTrickle = { TESSALOOM_PROBE_UPDATE_CHECK_LIMIT_MS: "5000", TESSALOOM_PROBE_UPDATE_SPEED_WINDOW_MS: "3000" };
const errorNotice = "error: Something went wrong when trying to update ";
const tick = (host) => host.evaluate("window.__updateTick(); return true");

// The host's resident memory in MiB.
const residentMiB = (host) =>
  Number(readFileSync(`/proc/${host.child.pid}/status`, "utf8").match(/VmRSS:\s+(\d+)/)[1]) / 1024;

test("an update offered is downloaded with notices, its signed installer started and the program ended without saving", async () => {
  updates.setCase("update", { installer: process.env.TESSALOOM_RECORD_ARGUMENTS_PROGRAM, hold: true });
  const { host, temp, record } = await startReady();
  try {
    await host.evaluate("window.__updateTick(); return true");
    // The download holds still half-way: the notices so far can be read.
    const shown = await noticesUpTo(host, "info: downloaded ");
    updates.releaseDownloads();
    // Notices that come in the same frame may enter the page in either
    // order; the order itself is the page's unit tests' matter.
    const length = readFileSync(process.env.TESSALOOM_RECORD_ARGUMENTS_PROGRAM).length;
    assert.ok(shown.includes("info: found update 1.2.0 from 2026-12-01T09:30:00Z with notes Fixes and improvements"));
    assert.ok(shown.includes(`info: started downloading ${length} bytes`), shown.join("\n"));
    assert.ok(shown.some((notice) => new RegExp(`^info: downloaded \\d+ from ${length}$`).test(notice)));

    assert.deepEqual(await host.waitForExit(), { code: 0, signal: null });
    await waitFor(() => existsSync(record), { what: "the installer's record" });
    const [program, ...args] = readFileSync(record, "utf8").trimEnd().split("\n");
    assert.deepEqual(args, ["/UPDATE", "/ARGS"]);
    const [folder] = updaterFolders(temp);
    assert.match(folder, /^Tessaloom-1\.2\.0-updater-.{6}$/);
    assert.equal(program, join(temp, folder, "Tessaloom-1.2.0-installer"));
    // The orderly exit would have saved the store.
    assert.equal(existsSync(join(desktop.env.XDG_CONFIG_HOME, appClass, "settings.json")), false);
    assert.equal(host.stderr, "");
  } finally {
    await host.stop();
    rmSync(temp, { recursive: true, force: true });
  }
});

test("an installer signed with another key shows the error notice, writes nothing and the program goes on", async () => {
  updates.setCase("wrong-key");
  const { host, temp, record } = await startReady();
  try {
    await host.evaluate("window.__updateTick(); return true");
    const shown = await noticesUpTo(host, "error: ");
    assert.ok(shown.includes("info: download finished"), shown.join("\n"));
    assert.deepEqual(
      shown.filter((notice) => notice.startsWith("error: ")),
      ["error: Something went wrong when trying to update The signature was created with a different key than the one provided"],
    );
    assert.deepEqual(updaterFolders(temp), []);
    assert.equal(existsSync(record), false);
    assert.equal(host.exit, undefined);
    assert.equal(await host.evaluate("return 'still running'"), "still running");
  } finally {
    await host.stop();
    rmSync(temp, { recursive: true, force: true });
  }
});

test("a manifest too deep, too long or stalled fails the check with the error notice; the host runs on", async () => {
  const cases = [
    ["deep-manifest", /^the updater response is nested deeper than 512 levels$/],
    ["endless-manifest", /^the updater response is larger than 2097152 bytes$/],
    ["stalled-manifest", /^no data from https:\/\/[^ ]+\/desktop\/linux\/x86_64\/[^ ]+ for 2 s$/],
  ];
  const { host, temp } = await startReady(shortStall);
  try {
    const before = residentMiB(host);
    for (const [name, error] of cases) {
      updates.setCase(name);
      await host.evaluate("window.__notices = []; return true");
      await tick(host);
      const shown = await noticesUpTo(host, errorNotice);
      assert.equal(shown.length, 1, shown.join("\n"));
      assert.match(shown[0].slice(errorNotice.length), error, name);
    }
    const grown = residentMiB(host) - before;
    assert.ok(grown < 64, `the host grew by ${grown} MiB`);
    assert.equal(await host.evaluate("return 'still running'"), "still running");
    assert.equal(host.stderr, "");
  } finally {
    await host.stop();
    rmSync(temp, { recursive: true, force: true });
  }
});

test("a download that stalls fails after the stall limit; a tick while it runs joins it", async () => {
  updates.setCase("update", { hold: true });
  const { host, temp } = await startReady(shortStall);
  try {
    updates.clearCalls();
    await tick(host);
    await noticesUpTo(host, "info: downloaded ");
    await tick(host);
    const shown = await noticesUpTo(host, errorNotice);
    assert.deepEqual(
      shown.filter((notice) => !notice.startsWith("info: downloaded ")),
      [
        "info: found update 1.2.0 from 2026-12-01T09:30:00Z with notes Fixes and improvements",
        `info: started downloading ${readFileSync(process.env.TESSALOOM_RECORD_ARGUMENTS_PROGRAM).length} bytes`,
        shown.at(-1),
      ],
    );
    assert.match(shown.at(-1).slice(errorNotice.length), /^no data from https:\/\/[^ ]+\/downloads\/update for 2 s$/);
    const paths = () => updates.calls.map((call) => call.path);
    assert.deepEqual(paths(), ["/desktop/linux/x86_64/1.0.8", "/downloads/update"]);
    // The run has ended: the next tick checks again.
    updates.setCase("no-update");
    await tick(host);
    await waitFor(() => paths().length === 3, { what: "a second check" });
    assert.deepEqual(updaterFolders(temp), []);
  } finally {
    await host.stop();
    rmSync(temp, { recursive: true, force: true });
  }
});

test("a manifest or a download that trickles is cut off with the error notice; the next tick starts a new run", async () => {
  const manifest = "/desktop/linux/x86_64/1.0.8";
  const cases = [
    [
      "trickle-manifest",
      /^the answer from https:\/\/[^ ]+\/desktop\/linux\/x86_64\/[^ ]+ took longer than 5 s$/,
      [manifest],
    ],
    [
      "trickle-download",
      /^less than 1024 bytes\/s from https:\/\/[^ ]+\/downloads\/trickle-download for 3 s$/,
      [manifest, "/downloads/trickle-download"],
    ],
  ];
  const { host, temp } = await startReady(shortTrickle);
  try {
    const paths = () => updates.calls.map((call) => call.path);
    for (const [name, error, asked] of cases) {
      updates.setCase(name);
      updates.clearCalls();
      await host.evaluate("window.__notices = []; return true");
      await tick(host);
      await waitFor(() => paths().length === asked.length, { what: `the requests of ${name}` });
      // A tick while the trickle runs joins the run.
      await tick(host);
      const shown = await noticesUpTo(host, errorNotice);
      assert.match(shown.at(-1).slice(errorNotice.length), error, name);
      assert.deepEqual(paths(), asked, name);
      // The run has ended: the next tick checks again.
      updates.setCase("no-update");
      await tick(host);
      await waitFor(() => paths().length === asked.length + 1, { what: `a check after ${name}` });
    }
    assert.deepEqual(updaterFolders(temp), []);
    assert.equal(host.stderr, "");
  } finally {
    await host.stop();
    rmSync(temp, { recursive: true, force: true });
  }
});

test("progress comes in few notices that add up to the length", async () => {
  updates.setCase("slow-download");
  const { host, temp } = await startReady();
  try {
    await tick(host);
    const shown = await noticesUpTo(host, errorNotice);
    const length = 2 << 20;
    const progress = shown.filter((notice) => notice.startsWith("info: downloaded "));
    // 128 pieces of 16 KiB over about a second.
    assert.ok(progress.length >= 2 && progress.length <= 20, `${progress.length} progress notices`);
    assert.ok(progress.includes(`info: downloaded ${length} from ${length}`), progress.join("\n"));
    assert.equal(shown.at(-1), `${errorNotice}invalid updater binary format`);
  } finally {
    await host.stop();
    rmSync(temp, { recursive: true, force: true });
  }
});

test("an archive that unpacks past the size limit fails with the error notice and leaves nothing", async () => {
  updates.setCase("zip-bomb");
  const { host, temp, record } = await startReady();
  try {
    await tick(host);
    const shown = await noticesUpTo(host, errorNotice);
    assert.equal(shown.at(-1), `${errorNotice}the archive unpacks to more than 536870912 bytes (at its entry \`tessaloom-setup\`)`);
    assert.deepEqual(updaterFolders(temp), []);
    assert.equal(existsSync(record), false);
    assert.equal(await host.evaluate("return 'still running'"), "still running");
  } finally {
    await host.stop();
    rmSync(temp, { recursive: true, force: true });
  }
});
