// The tray icon as a status notifier item, against a panel's watcher on the
// desktop's own session bus: what the panel shows, its clicks and its menu,
// an item whose bus name is taken (taken by a panel or refused), a peer
// that floods it with requests for the menu, and a watcher that drops the
// item. (tray_host.test.mjs follows a watcher that comes late, goes, comes
// back, does not answer, or has no host.)

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import {
  activeWindowId,
  appClass,
  noTrayLine,
  shownWindow,
  sleep,
  startDesktop,
  startHost,
  startOtherWindow,
  startWatcher,
  trayGoneLine,
  visibleClassWindowIds,
  waitFor,
} from "./desktop.mjs";
import { installWrappers } from "./page_bundles.mjs";

const run = promisify(execFile);
const iconFile = fileURLToPath(new URL("../../config/icons/icon-32.png", import.meta.url));

// The app's 32 by 32 icon as ARGB in network byte order, from its RGBA pixels.
async function expectedIconArgb() {
  const { stdout } = await run("convert", [iconFile, "-depth", "8", "rgba:-"], { encoding: "buffer" });
  const argb = Buffer.alloc(stdout.length);
  for (let i = 0; i < stdout.length; i += 4) {
    argb[i] = stdout[i + 3];
    argb[i + 1] = stdout[i];
    argb[i + 2] = stdout[i + 1];
    argb[i + 3] = stdout[i + 2];
  }
  return argb.toString("hex");
}

test("a panel's watcher lists the item: its icon and menu; Activate shows the window; Quit ends with 0 and the stores written", async () => {
  const desktop = await startDesktop({ trayHost: false });
  const watcher = await startWatcher(desktop);
  const host = startHost(desktop);
  try {
    await waitFor(() => watcher.items.length === 1, { what: "the item's registration" });
    assert.match(watcher.items[0], /^org\.kde\.StatusNotifierItem-\d+-1$/);
    assert.deepEqual(await watcher.command("properties"), {
      ok: true,
      status: "Active",
      title: "",
      itemIsMenu: false,
      menu: "/MenuBar",
      id: appClass,
      tooltip: "",
    });
    const icon = await watcher.command("icon");
    assert.equal(`${icon.width}x${icon.height}`, "32x32");
    assert.equal(icon.argb, await expectedIconArgb());
    assert.deepEqual(await watcher.command("layout"), { ok: true, items: ["Quit"] });

    // A tray is there: the window starts hidden and nothing is said.
    await host.pageReady();
    await sleep(1000);
    assert.equal(await shownWindow(desktop), undefined);
    assert.equal(host.stderr, "");

    await watcher.command("activate 900 10");
    const window = await waitFor(() => shownWindow(desktop), { what: "the window" });
    await waitFor(async () => (await activeWindowId(desktop)) === window, { what: "the focus" });

    await installWrappers(host);
    await host.evaluate(`
      await new window.hostWrappers.store.StoreFile("files.json").set("asset-1", "kept at the exit");
      return true;`);
    await watcher.command("click 0");
    assert.deepEqual(await host.waitForExit(), { code: 0, signal: null });
    assert.equal(
      readFileSync(join(desktop.env.XDG_CONFIG_HOME, appClass, "files.json"), "utf8"),
      '{\n  "asset-1": "kept at the exit"\n}',
    );
  } finally {
    host.kill();
    await host.exited;
    await desktop.close();
  }
});

test("a panel that asks for the menu gets it where it asks; the middle click does nothing; Quit there ends with 0", async () => {
  const desktop = await startDesktop({ trayHost: false });
  const watcher = await startWatcher(desktop);
  const host = startHost(desktop);
  try {
    await waitFor(() => watcher.items.length === 1, { what: "the item's registration" });
    await host.pageReady();
    await watcher.command("secondary 900 10");
    await sleep(1000);
    assert.equal(await shownWindow(desktop), undefined);

    await watcher.command("context 900 10");
    const [menu] = await waitFor(() => visibleClassWindowIds(desktop, appClass).then((ids) => ids.length && ids), {
      what: "the menu",
    });
    const geometry = await desktop.x("xdotool", "getwindowgeometry", menu);
    const [, x, y] = geometry.match(/Position: (-?\d+),(-?\d+)/).map(Number);
    assert.ok(Math.abs(x - 900) < 150 && Math.abs(y - 10) < 150, geometry);
    await sleep(300);
    await desktop.x("xdotool", "key", "Down", "Return");
    assert.deepEqual(await host.waitForExit(), { code: 0, signal: null });
    assert.equal(await shownWindow(desktop), undefined);
    assert.equal(host.stderr, "");
  } finally {
    host.kill();
    await host.exited;
    await desktop.close();
  }
});

// Containers and sandboxed app formats number their processes from 1, so
// two copies of the app, or a copy and any other program, can ask for the
// same conventional name of an item.
test("an item whose bus name another process holds registers under its connection's own name and works there", async () => {
  const conventionalName = "org.kde.StatusNotifierItem-1-1";
  const cases = [
    {
      name: "the name held before the start",
      async start(desktop, watcher) {
        await watcher.command(`own ${conventionalName}`);
        return [startHost(desktop, { pidNamespace: true })];
      },
      registered: ["unique name"],
    },
    {
      name: "two hosts in separate PID namespaces",
      async start(desktop) {
        const second = join(desktop.home, "second");
        return [
          startHost(desktop, { pidNamespace: true }),
          startHost(desktop, {
            pidNamespace: true,
            env: { XDG_CONFIG_HOME: join(second, "config"), XDG_DATA_HOME: join(second, "data") },
          }),
        ];
      },
      registered: [conventionalName, "unique name"],
    },
  ];
  for (const c of cases) {
    const desktop = await startDesktop({ trayHost: false });
    const watcher = await startWatcher(desktop);
    const hosts = await c.start(desktop, watcher);
    try {
      await waitFor(() => watcher.items.length === hosts.length, { what: `every item's registration (${c.name})` });
      const names = watcher.items.map((name) => (name.startsWith(":") ? "unique name" : name));
      assert.deepEqual(names.sort(), c.registered, c.name);

      // Each copy has a tray: its window starts hidden and nothing is said.
      for (const host of hosts) await host.pageReady(`the page (${c.name})`);
      await sleep(1000);
      assert.equal(await shownWindow(desktop), undefined, c.name);
      assert.deepEqual(hosts.map((host) => host.stderr), hosts.map(() => ""), c.name);

      // The item that registered last answers the panel: its menu, its click.
      assert.deepEqual(await watcher.command("layout"), { ok: true, items: ["Quit"] }, c.name);
      await watcher.command("activate 900 10");
      await waitFor(() => shownWindow(desktop), { what: `the window (${c.name})` });
    } finally {
      for (const host of hosts) host.kill();
      await Promise.all(hosts.map((host) => host.exited));
      await desktop.close();
    }
  }
});

test("an item that no panel takes, offered under its connection's own name, says so naming both names; the window is shown", async () => {
  const conventionalName = "org.kde.StatusNotifierItem-1-1";
  const desktop = await startDesktop({ trayHost: false });
  const watcher = await startWatcher(desktop, { silent: true });
  await watcher.command(`own ${conventionalName}`);
  const host = startHost(desktop, { pidNamespace: true });
  try {
    await waitFor(() => watcher.asked.length === 1, { what: "the item's registration" });
    const [uniqueName] = watcher.asked;
    assert.match(uniqueName, /^:/);
    await watcher.command("refuse");
    await waitFor(() => shownWindow(desktop), { what: "the window" });
    assert.equal(
      host.stderr,
      `tray: the status notifier watcher did not take the tray icon, offered under the bus name ${uniqueName} since ` +
        `another process holds ${conventionalName}: GDBus.Error:org.freedesktop.DBus.Error.Failed: the test watcher ` +
        "refuses the item\n" +
        noTrayLine,
    );
  } finally {
    host.kill();
    await host.exited;
    await desktop.close();
  }
});

test("a flood of requests for the menu opens it once and leaves the host free: page calls are answered meanwhile", async () => {
  const desktop = await startDesktop({ trayHost: false });
  const watcher = await startWatcher(desktop);
  const host = startHost(desktop);
  const openMenus = () => visibleClassWindowIds(desktop, appClass);
  try {
    await waitFor(() => watcher.items.length === 1, { what: "the item's registration" });
    await host.pageReady();

    let flooding = true;
    const flood = watcher.command("flood 10000 900 10").finally(() => (flooding = false));
    const delays = [];
    do {
      const start = Date.now();
      assert.match(await host.evaluate("return window.__TESSALOOM_INTERNALS__.invoke('greet', { name: 'Ada' })"), /Ada/);
      delays.push(Date.now() - start);
    } while (flooding);
    // A menu popped up for each request held the main loop for half a
    // minute; a call answered late by a busy machine (1.4 s seen under a
    // full test run) is not that.
    const slowest = Math.max(...delays);
    assert.ok(slowest < 5000, `the slowest of ${delays.length} page calls took ${slowest} ms`);
    assert.deepEqual(await flood, { ok: true, answered: 10000, failed: 0 });

    // One menu is up; once it is closed, the panel's next request opens it again.
    assert.equal((await waitFor(openMenus, { what: "the menu" })).length, 1);
    await desktop.x("xdotool", "key", "Escape");
    await waitFor(async () => (await openMenus()).length === 0, { what: "the menu to close" });
    await watcher.command("context 900 10");
    await waitFor(async () => (await openMenus()).length === 1, { what: "the menu again" });
    assert.equal(host.exit, undefined);
    assert.equal(host.stderr, "");
  } finally {
    host.kill();
    await host.exited;
    await desktop.close();
  }
});

// Watchers name the item in StatusNotifierItemUnregistered by its bus name,
// or by its bus name and object path.
test("an item the watcher drops registers again, however the watcher names it; the window is shown until it is listed", async () => {
  const cases = [
    { name: "named by its bus name", command: "drop" },
    { name: "named with its object path", command: "drop path" },
  ];
  for (const c of cases) {
    const desktop = await startDesktop({ trayHost: false });
    const watcher = await startWatcher(desktop);
    const host = startHost(desktop);
    try {
      await waitFor(() => watcher.items.length === 1, { what: `the item's registration (${c.name})` });
      await host.pageReady(`the page (${c.name})`);
      const other = await startOtherWindow(desktop);
      await watcher.command(c.command);
      await waitFor(() => watcher.items.length === 2, { what: `the item's registration again (${c.name})` });
      assert.equal(watcher.items[1], watcher.items[0], c.name);
      const window = await waitFor(() => shownWindow(desktop), { what: `the window (${c.name})` });

      // Listed again: the tray rules.
      await watcher.command("activate 900 10");
      await waitFor(async () => (await activeWindowId(desktop)) === window, { what: `the focus (${c.name})` });
      await other.focus();
      await waitFor(async () => (await shownWindow(desktop)) === undefined, { what: `the hide (${c.name})` });
      assert.equal(host.stderr, trayGoneLine, c.name);
    } finally {
      host.kill();
      await host.exited;
      await desktop.close();
    }
  }
});

test("a watcher that drops the item each time it takes it: the item registers again about once a second, and the window is shown", async () => {
  const desktop = await startDesktop({ trayHost: false });
  const watcher = await startWatcher(desktop, { dropEach: true });
  const host = startHost(desktop);
  try {
    await waitFor(() => watcher.items.length === 1, { what: "the item's registration" });
    const seconds = 4;
    await sleep(seconds * 1000);
    const count = watcher.items.length;
    assert.ok(count >= seconds - 1 && count <= seconds + 2, `${count} registrations in ${seconds} s`);
    assert.ok(await shownWindow(desktop), "the window");
    assert.equal(host.exit, undefined);
  } finally {
    host.kill();
    await host.exited;
    await desktop.close();
  }
});
