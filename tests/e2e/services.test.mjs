// The page's wrappers of the platform services against the real host: the
// key-value store across a restart and at the exit through "Quit", the
// window's focus reaching a listener, the page's alert and confirm, the
// folder dialog, and the process service's restart.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, readlinkSync, realpathSync } from "node:fs";
import { join } from "node:path";
import {
  appClass,
  clickAt,
  sleep,
  startDesktop,
  showWindow,
  startHost,
  trayIcon,
  visibleClassWindowIds,
  visibleWindowIds,
  waitFor,
} from "./desktop.mjs";
import { installWrappers } from "./page_bundles.mjs";

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(async () => {
  await desktop?.close();
});

const storeFolder = () => join(desktop.env.XDG_CONFIG_HOME, appClass);

// The host with its tray icon and the wrappers in its page.
async function startReady() {
  const host = startHost(desktop);
  // The window tree can change while it is read (windows of the host before
  // ending); such a read is simply tried again.
  const icon = await waitFor(() => trayIcon(desktop).catch(() => undefined), { what: "the tray icon" });
  await host.pageReady();
  await installWrappers(host);
  return { host, center: [icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2)] };
}

// Ends the host and waits until it is gone, so that no window of it is
// left for the next test to find.
async function stop(host) {
  host.kill();
  await host.waitForExit();
}

async function quitThroughTheMenu(host, center) {
  await clickAt(desktop, ...center, 3);
  await sleep(300);
  await desktop.x("xdotool", "key", "Down", "Return");
  return host.waitForExit();
}

test("store files keep their entries across a restart, in the file layout", async () => {
  let { host } = await startReady();
  try {
    const first = await host.evaluate(`
      const settings = new window.hostWrappers.store.StoreFile("settings.json");
      await settings.set("firstSteps", false);
      await settings.set("directory", "/home/ada/Bilder");
      await settings.set("folderPathParts", "[[{\\"type\\":\\"custom\\",\\"params\\":{\\"value\\":\\"Grüße\\"}}]]");
      await settings.save();
      return { value: await settings.get("directory"), missing: (await settings.get("nothing")) === undefined };`);
    assert.deepEqual(first, { value: "/home/ada/Bilder", missing: true });
  } finally {
    await stop(host);
  }
  assert.equal(
    readFileSync(join(storeFolder(), "settings.json"), "utf8"),
    '{\n  "directory": "/home/ada/Bilder",\n  "firstSteps": false,\n' +
      '  "folderPathParts": "[[{\\"type\\":\\"custom\\",\\"params\\":{\\"value\\":\\"Grüße\\"}}]]"\n}',
  );

  ({ host } = await startReady());
  try {
    const again = await host.evaluate(`
      const settings = new window.hostWrappers.store.StoreFile("settings.json");
      return { keys: await settings.keys(), firstSteps: await settings.get("firstSteps"),
               values: (await settings.values()).length, deleted: await settings.delete("directory") };`);
    assert.deepEqual(again, { keys: ["directory", "firstSteps", "folderPathParts"], firstSteps: false, values: 3, deleted: true });
  } finally {
    await stop(host);
  }
});

test("Quit saves every open store file once more, also changes never saved", async () => {
  const { host, center } = await startReady();
  try {
    await host.evaluate(`
      const history = new window.hostWrappers.store.StoreFile("files.json");
      await history.set("asset-1", "{\\"savedFileName\\":\\"a.jpg\\"}");
      await new window.hostWrappers.store.StoreFile("device-id.json").clear();
      return true;`);
    const exit = await quitThroughTheMenu(host, center);
    assert.deepEqual(exit, { code: 0, signal: null });
  } finally {
    await stop(host);
  }
  assert.equal(
    readFileSync(join(storeFolder(), "files.json"), "utf8"),
    '{\n  "asset-1": "{\\"savedFileName\\":\\"a.jpg\\"}"\n}',
  );
  assert.equal(readFileSync(join(storeFolder(), "device-id.json"), "utf8"), "{}");
});

test("the window's focus changes reach a listener; the window hides and sizes on request", async () => {
  const { host, center } = await startReady();
  let other;
  try {
    const window = await showWindow(desktop, center);
    // The app sizes its window to its content first; the request below comes after.
    await waitFor(async () => /Geometry: 360x/.test(await desktop.x("xdotool", "getwindowgeometry", window)), {
      what: "the app's own size",
    });
    await host.evaluate("await window.hostWrappers.window.setWindowSize(360, 412.5); return true");
    await waitFor(async () => /Geometry: 360x41[23]/.test(await desktop.x("xdotool", "getwindowgeometry", window)), {
      what: "the new size",
    });

    await host.evaluate(`
      window.focusChanges = [];
      await window.hostWrappers.window.onFocusChanged((focused) => window.focusChanges.push(focused));
      return true;`);
    other = spawn("xmessage", ["-name", "other-window", "another window"], { env: desktop.env, stdio: "ignore" });
    const [otherId] = await waitFor(() => visibleWindowIds(desktop, "other-window").then((ids) => ids.length && ids), {
      what: "another window",
    });
    await desktop.x("xdotool", "windowactivate", "--sync", otherId);
    await waitFor(() => host.evaluate("return window.focusChanges.includes(false)"), { what: "the focus-lost event" });

    // The app itself hides its window on the focus loss; a further hide is harmless.
    await host.evaluate("await window.hostWrappers.window.hideWindow(); return true");
    await waitFor(async () => (await visibleWindowIds(desktop, "^Tessaloom$")).length === 0, { what: "the hide" });
  } finally {
    other?.kill();
    await stop(host);
  }
});

// Waits for a window of the host that was not there before.
async function newWindow(before, what) {
  const [added] = await waitFor(
    async () => {
      const ids = (await visibleClassWindowIds(desktop, appClass)).filter((id) => !before.has(id));
      return ids.length && ids;
    },
    { what },
  );
  await desktop.x("xdotool", "windowactivate", "--sync", added);
  return added;
}

test("the page's alert and confirm show the host's dialogs", async () => {
  const { host, center } = await startReady();
  try {
    await showWindow(desktop, center);
    // The app hides its own window when a dialog takes the focus, so only
    // the dialog's own window is watched.
    const before = new Set(await visibleClassWindowIds(desktop, appClass));
    const closed = (dialog) =>
      waitFor(async () => !(await visibleClassWindowIds(desktop, appClass)).includes(dialog), {
        what: "the dialog to close",
      });
    assert.equal(await host.evaluate("return alert('Gespeichert') === undefined"), true);
    const message = await newWindow(before, "the message");
    await desktop.x("xdotool", "key", "Return");
    await closed(message);

    for (const [key, answer] of [["Return", true], ["Escape", false]]) {
      await host.evaluate("window.answer = confirm('Wirklich?'); return true");
      const question = await newWindow(before, "the question");
      await desktop.x("xdotool", "key", key);
      assert.equal(await host.evaluate("return window.answer"), answer);
      await closed(question);
    }
  } finally {
    await stop(host);
  }
});

test("the folder dialog answers the folder typed into it, which the file service may then use", async () => {
  const folder = join(desktop.home, "Bilder Kunde");
  mkdirSync(folder, { recursive: true });
  const { host, center } = await startReady();
  try {
    await showWindow(desktop, center);
    const before = new Set(await visibleClassWindowIds(desktop, appClass));
    await host.evaluate("window.picked = window.hostWrappers.dialog.pickFolder(); return true");
    await newWindow(before, "the dialog");
    await desktop.x("xdotool", "key", "ctrl+l");
    await sleep(300);
    await desktop.x("xdotool", "type", "--delay", "20", folder);
    await sleep(300);
    await desktop.x("xdotool", "key", "Return");
    assert.equal(await host.evaluate("return window.picked"), folder);

    const written = await host.evaluate(`
      const { exists, makeFolder, writeFile } = window.hostWrappers.fs;
      const target = ${JSON.stringify(folder)} + "/Projekt/\\\\Tessaloom";
      if (!(await exists(target))) await makeFolder(target);
      await writeFile(target + "/IMG 1.jpg", new Uint8Array([1, 2, 3]));
      return exists(target + "/IMG 1.jpg");`);
    assert.equal(written, true);
    assert.deepEqual([...readFileSync(join(folder, "Projekt", "\\Tessaloom", "IMG 1.jpg"))], [1, 2, 3]);
    const refused = await host.evaluate(`
      const path = ${JSON.stringify(folder)} + "/Projekt/\\\\Tessaloom/IMG 1.jpg";
      return window.hostWrappers.fs.writeFile(path, new Uint8Array([4]), { createNew: true }).then(() => "written", (error) => error);`);
    assert.equal(refused, `failed to open file at path: ${folder}/Projekt/\\Tessaloom/IMG 1.jpg with error: File exists (os error 17)`);
    assert.deepEqual([...readFileSync(join(folder, "Projekt", "\\Tessaloom", "IMG 1.jpg"))], [1, 2, 3]);

    await host.evaluate("window.picked = window.hostWrappers.dialog.pickFolder(); return true");
    await newWindow(before, "the dialog again");
    await desktop.x("xdotool", "key", "Escape");
    assert.equal(await host.evaluate("return window.picked"), null);
  } finally {
    await stop(host);
  }
});

// The processes of the system: pid, parent, state and command name.
function processes() {
  const found = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const [, comm, rest] = stat.match(/^\d+ \((.*)\) (.*)$/s);
      const [state, ppid] = rest.split(" ");
      found.push({ pid: Number(name), ppid: Number(ppid), state, comm });
    } catch {
      // ended while read
    }
  }
  return found;
}

// The running copies of the host started on this test's desktop.
function hostCopies() {
  const probe = realpathSync(process.env.TESSALOOM_PROBE);
  return processes().filter(({ pid, state }) => {
    if (state === "Z") return false;
    try {
      return (
        readlinkSync(`/proc/${pid}/exe`) === probe &&
        readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${desktop.home}`)
      );
    } catch {
      return false;
    }
  });
}

test("a restart starts a new copy and leaves no ended helper process behind", async () => {
  const { host } = await startReady();
  let copy;
  try {
    const [first] = hostCopies();
    const helpers = processes().filter(({ ppid }) => ppid === first.pid).map(({ pid }) => pid);
    assert.ok(helpers.length > 0, "the web view runs in helper processes");
    // The old copy may end before the probe answers.
    host.evaluate(`window.__TESSALOOM_INTERNALS__.invoke("plugin:process|restart"); return true`).catch(() => {});
    // The new copy is up once its own web view runs and its tray icon shows.
    await waitFor(
      async () => {
        const copies = hostCopies();
        // Until it ends, the old copy is the only one and may start helpers
        // of its own: only another process counts as the new copy.
        if (copies.length !== 1 || copies[0].pid === first.pid) return false;
        copy = copies[0];
        const all = processes();
        return (
          all.some(({ pid, ppid, state }) => ppid === copy.pid && state !== "Z" && !helpers.includes(pid)) &&
          (await trayIcon(desktop).catch(() => undefined))
        );
      },
      { ms: 20000, what: "the new copy" },
    );
    // The old copy ended by the orderly exit.
    assert.deepEqual(await host.waitForExit(), { code: 0, signal: null });
    assert.notEqual(copy.pid, first.pid);
    // Time for helpers of the old web view that outlive it to end: none of
    // them may be left to the new copy, which would never reap them.
    await sleep(2000);
    const left = processes().filter(({ pid, ppid }) => ppid === copy.pid && helpers.includes(pid));
    assert.deepEqual(left, []);
  } finally {
    await stop(host);
    try {
      if (copy) process.kill(copy.pid, "SIGKILL");
    } catch {
      // already ended
    }
  }
});
