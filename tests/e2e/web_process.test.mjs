// The page after its web process ends (a crash, the system's memory
// killer, a kill by pid): the host loads the app's page again in a new web
// process, leaves the window as it was, and says so on standard error; a
// fourth end within a minute ends the app with the failure status.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { createReadStream, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { clickAt, killWebProcess, startDesktop, startHost, trayIcon, visibleWindowIds, waitFor, webProcesses } from "./desktop.mjs";
import { signInForDownloads } from "./page_bundles.mjs";
import { generatedBytesSha256 } from "../../tools/mock-service/generated-bytes.mjs";
import { startMockService } from "../../tools/mock-service/mock-service.mjs";

const reloadLine = 'web view: the web process of window "main" crashed; its page is loaded again\n';

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(async () => {
  await desktop?.close();
});

// What each open descriptor of the process names ("socket:[123]", a path,
// …), by descriptor number; the standard streams are left out, since a
// child shares them on purpose.
function descriptors(pid) {
  const folder = `/proc/${pid}/fd`;
  const named = new Map();
  for (const fd of readdirSync(folder).map(Number).filter((fd) => fd > 2)) {
    try {
      named.set(fd, readlinkSync(join(folder, String(fd))));
    } catch {
      // closed meanwhile
    }
  }
  return named;
}

// The socket inodes of the TCP and UDP sockets that the process's network
// namespace holds.
function inetSocketInodes(pid) {
  const inodes = new Set();
  for (const table of ["tcp", "tcp6", "udp", "udp6"]) {
    const lines = readFileSync(`/proc/${pid}/net/${table}`, "utf8").trim().split("\n").slice(1);
    for (const line of lines) inodes.add(line.trim().split(/\s+/)[9]);
  }
  return inodes;
}

// The descriptors of the web process that it must not hold: an internet
// socket, a socket the host holds too (now or in `hostSockets`), a file of
// `folder`. A page must never reach the host's connections or files.
function hostDescriptorsIn(webProcess, host, folder, hostSockets = new Set()) {
  const ofHost = new Set([...hostSockets, ...descriptors(host.child.pid).values()]);
  const inet = inetSocketInodes(webProcess);
  return [...descriptors(webProcess)]
    .filter(([, target]) => {
      const inode = /^socket:\[(\d+)\]$/.exec(target)?.[1];
      return inode ? inet.has(inode) || ofHost.has(target) : target.startsWith(folder);
    })
    .map(([fd, target]) => `${fd} -> ${target}`);
}

const greet = (host) =>
  host.evaluate(
    "return window.oldPage ? 'the old page' : window.__TESSALOOM_INTERNALS__.invoke('greet', { name: 'Ada' })",
  );

const shown = async () => (await visibleWindowIds(desktop, "^Tessaloom$")).length === 1;

test("a new page follows a web process that was killed, and the window stays as it was", async () => {
  for (const visible of [false, true]) {
    const host = startHost(desktop);
    try {
      const icon = await waitFor(() => trayIcon(desktop), { what: "the tray icon" });
      await host.pageReady();
      if (visible) {
        await clickAt(desktop, icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2));
        await waitFor(shown, { what: "the window shown by a click" });
      }
      await killWebProcess(host);
      await host.pageReady("the new page");
      assert.equal(await greet(host), "Hello, Ada! You've been greeted from C++!");
      assert.equal(await shown(), visible, `visible: ${visible}`);
      assert.equal(host.stderr, reloadLine);
      assert.equal(host.exit, undefined);
    } finally {
      await host.stop();
    }
  }
});

test("the fourth end of the web process within a minute ends the app with 101", async () => {
  const host = startHost(desktop);
  try {
    await host.pageReady();
    for (let end = 1; end <= 3; end++) {
      await killWebProcess(host);
      await host.pageReady(`the page after end ${end}`);
    }
    const [last] = await webProcesses(host);
    process.kill(last, "SIGKILL");
    assert.deepEqual(await host.waitForExit(), { code: 101, signal: null });
    assert.ok(host.stderr.startsWith(reloadLine.repeat(3)), host.stderr);
    assert.match(host.stderr, /the web process of window "main" crashed, the 4th end within 60 s; its page is not loaded again\n/);
  } finally {
    await host.stop();
  }
});

// Signs the app in against a stand-in service (the host's proxy), has the
// engine download a 1 GiB asset into a new folder and runs `work` while its
// body streams into a file there; then ends the host and the service and
// removes the folder. The host runs on a desktop of its own: the app's own
// page, signed in with tokens an earlier run left in the keyring, would
// renew them at a service that never issued them, and the refusal ends the
// sign-in this run makes.
async function whileDownloadStreams(seed, work) {
  const folder = mkdtempSync(join(tmpdir(), "tessaloom-web-process-"));
  const service = await startMockService({ port: 0 });
  const ownDesktop = await startDesktop();
  const host = startHost(ownDesktop, { env: { HTTP_PROXY: service.url, NO_PROXY: "", ALL_PROXY: "" } });
  try {
    await host.pageReady();
    await signInForDownloads(host, { folder, folderPath: "{{ projectName }}" });
    await host.evaluate("window.downloads.start(); return true");
    await waitFor(() => service.callsOf("assets").length > 0, { what: "the first poll" });
    const size = 1024 * 1024 * 1024;
    const asset = service.addAsset({ media: "mp4", projectId: 12, size, seed });
    await host.evaluate("await window.downloads.poll(); return true");
    await waitFor(() => unnamedWrites(host, folder).length === 1, { every: 10, what: "the body streaming to a file" });
    await work({ host, service, folder, asset, size });
  } finally {
    await host.stop();
    await ownDesktop.close();
    await service.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

// The web process is started again while the host runs transfers and
// writes files: it must start with none of them, and the transfer of the
// ended page must end at the service too, not live on in the new process.
test("a new web process holds none of the host's sockets or files, and the ended page's download closes at the service", () =>
  whileDownloadStreams("ended page", async ({ host, service, folder, asset }) => {
    const [first] = await webProcesses(host);
    assert.deepEqual(hostDescriptorsIn(first, host, folder), [], "the first web process");
    const [{ seq }] = service.callsOf("media").filter((call) => call.params.id === String(asset.id));

    const hostSockets = new Set([...descriptors(host.child.pid).values()].filter((target) => target.startsWith("socket:")));
    const next = await killWebProcess(host);
    assert.deepEqual(hostDescriptorsIn(next, host, folder, hostSockets), [], "the new web process");
    await waitFor(() => service.calls.find((call) => call.seq === seq).closedEarly, {
      what: "the ended page's download closed at the service",
    });
  }));

const sha256 = (path) =>
  new Promise((resolve, reject) => {
    const hash = createHash("sha256");
    createReadStream(path).on("data", (chunk) => hash.update(chunk)).on("end", () => resolve(hash.digest("hex"))).on("error", reject);
  });

// The files the host is writing below `folder` and that have no name yet.
function unnamedWrites(host, folder) {
  return [...descriptors(host.child.pid).values()].filter((target) => target.startsWith(folder) && target.endsWith("(deleted)"));
}

// The body goes on the host, but the page that would accept the asset and
// record its file is gone: the write is dropped with the page, and the new
// page downloads the asset again, under its own name.
test("a download streaming to a file when the web process ends leaves nothing, and the new page saves the asset once", () =>
  whileDownloadStreams("in flight", async ({ host, service, folder, asset, size }) => {
    await killWebProcess(host);
    await host.pageReady("the new page");
    // The new page is the app itself: signed in, it polls and finds the
    // asset still waiting.
    const settled = () => service.calls.filter((call) => ["accept", "decline"].includes(call.kind));
    await waitFor(() => settled().length > 0 && unnamedWrites(host, folder).length === 0, {
      ms: 120_000,
      what: "the asset settled and every write ended",
    });
    const files = readdirSync(folder, { recursive: true }).filter((name) => name !== "Messe Wels");
    assert.equal(files.length, 1, `one file: ${files}`);
    assert.equal(await sha256(join(folder, files[0])), await generatedBytesSha256("in flight", size));
    assert.deepEqual(
      settled().map((call) => [call.kind, Number(call.params.assetId)]),
      [["accept", asset.id]],
    );
  }));
