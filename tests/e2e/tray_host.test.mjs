// The real host on a desktop with a tray host and on one without: without
// one, nothing could ever show the window, so the host shows it at start,
// says why on standard error, never hides it and ends on a close request.
// A tray host that comes later takes the icon, and one that goes brings the
// window back: the X11 tray (trayer) and a panel's status notifier watcher.
// A watcher counts while it lists the item and has a host, a panel that
// shows the items: the start waits at most 5 s for its answers.

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import {
  activeWindowId,
  appClass,
  clickAt,
  sleep,
  startDesktop,
  startHost,
  startOtherWindow,
  startTrayHost,
  startWatcher,
  trayIcon,
  visibleWindowIds,
  waitFor,
} from "./desktop.mjs";
import { installWrappers } from "./page_bundles.mjs";

const run = promisify(execFile);
const noTrayLine =
  "No system tray found on this desktop: the window is shown at start, since no tray icon can open it.\n";
const trayGoneLine = "The system tray went away: the window is shown, since no tray icon can open it.\n";

const shownWindow = async (desktop) => (await visibleWindowIds(desktop, "^Tessaloom$"))[0];

test("the window starts hidden behind the tray icon, or shown with a line when there is no tray", async () => {
  const cases = [
    { name: "with a tray host", trayHost: true, shown: false, stderr: "" },
    {
      name: "without a tray host",
      trayHost: false,
      shown: true,
      stderr: noTrayLine,
    },
  ];
  for (const c of cases) {
    const desktop = await startDesktop({ trayHost: c.trayHost });
    const host = startHost(desktop);
    try {
      await host.pageReady(`the page ${c.name}`);
      if (c.shown) {
        const window = await waitFor(() => shownWindow(desktop), { what: `the window ${c.name}` });
        await waitFor(async () => (await activeWindowId(desktop)) === window, { what: `the focus ${c.name}` });
        assert.equal(await host.evaluate("return document.title"), "Tessaloom", c.name);
      } else {
        await waitFor(() => trayIcon(desktop), { what: `the tray icon ${c.name}` });
        await sleep(1000);
        assert.equal(await shownWindow(desktop), undefined, c.name);
      }
      assert.equal(host.stderr, c.stderr, c.name);
      assert.equal(host.exit, undefined, c.name);
    } finally {
      host.kill();
      await host.exited;
      await desktop.close();
    }
  }
});

test("without any tray the window can't be lost: focus loss leaves it shown; a close request ends with 0 and the stores written", async () => {
  const desktop = await startDesktop({ trayHost: false });
  const host = startHost(desktop);
  try {
    const window = await waitFor(() => shownWindow(desktop), { what: "the window at start" });
    await host.pageReady();
    const other = await startOtherWindow(desktop);
    await other.focus();
    await sleep(1000);
    assert.equal(await shownWindow(desktop), window);

    await installWrappers(host);
    await host.evaluate(`
      await new window.hostWrappers.store.StoreFile("files.json").set("asset-1", "kept at the exit");
      return true;`);
    await run(process.env.TESSALOOM_SEND_CLOSE, [window], { env: desktop.env });
    assert.deepEqual(await host.waitForExit(), { code: 0, signal: null });
    assert.equal(
      readFileSync(join(desktop.env.XDG_CONFIG_HOME, appClass, "files.json"), "utf8"),
      '{\n  "asset-1": "kept at the exit"\n}',
    );
    assert.equal(host.stderr, noTrayLine);
  } finally {
    host.kill();
    await host.exited;
    await desktop.close();
  }
});

test("a tray that starts 5 s after the app takes the icon and the window rules; one that goes brings the window back", async () => {
  const kinds = [
    {
      name: "X11 tray host",
      async start(desktop) {
        const trayer = await startTrayHost(desktop);
        const icon = await waitFor(() => trayIcon(desktop), { what: "the icon in the tray" });
        return {
          show: () => clickAt(desktop, icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2)),
          stop: trayer.stop,
        };
      },
    },
    {
      name: "status notifier watcher",
      async start(desktop) {
        const watcher = await startWatcher(desktop);
        await waitFor(() => watcher.items.length === 1, { what: "the item's registration" });
        return { show: () => watcher.command("activate 900 10"), stop: watcher.stop };
      },
    },
  ];
  for (const kind of kinds) {
    const desktop = await startDesktop({ trayHost: false });
    const host = startHost(desktop);
    try {
      const window = await waitFor(() => shownWindow(desktop), { what: `the window at start (${kind.name})` });
      const other = await startOtherWindow(desktop);
      await sleep(5000);

      // Once the tray is there, focus loss hides the window.
      let tray = await kind.start(desktop);
      const hiddenOnFocusLoss = async (what) => {
        await tray.show();
        await waitFor(async () => (await activeWindowId(desktop)) === window, { what: `the focus ${what}` });
        await other.focus();
        await waitFor(async () => (await shownWindow(desktop)) === undefined, { what: `the hide ${what}` });
      };
      await hiddenOnFocusLoss(`with a late ${kind.name}`);

      // The tray goes: the hidden window comes back and stays on focus loss.
      await tray.stop();
      await waitFor(() => shownWindow(desktop), { what: `the window once the ${kind.name} went` });
      await other.focus();
      await sleep(1000);
      assert.equal(await shownWindow(desktop), window, kind.name);

      // The tray comes back: the icon is there again.
      tray = await kind.start(desktop);
      await hiddenOnFocusLoss(`with the ${kind.name} back`);

      assert.equal(host.stderr, noTrayLine + trayGoneLine, kind.name);
      assert.equal(host.exit, undefined, kind.name);
    } finally {
      host.kill();
      await host.exited;
      await desktop.close();
    }
  }
});

test("a watcher that answers within the start's wait: the start is that of a desktop with a tray", async () => {
  const desktop = await startDesktop({ trayHost: false });
  const watcher = await startWatcher(desktop, { silent: true });
  const started = Date.now();
  const host = startHost(desktop);
  try {
    await waitFor(() => watcher.asked.length === 1, { what: "the item's registration" });
    await sleep(1000);
    await watcher.command("answer");
    await host.pageReady();
    // Past the longest wait, the window is still hidden and nothing was said.
    await sleep(Math.max(1000, started + 7000 - Date.now()));
    assert.equal(await shownWindow(desktop), undefined);
    assert.equal(host.stderr, "");
    await watcher.command("activate 900 10");
    await waitFor(() => shownWindow(desktop), { what: "the window" });
  } finally {
    host.kill();
    await host.exited;
    await desktop.close();
  }
});

test("a watcher that does not answer: the no-tray rules within seconds, and the tray rules once it takes the item, however late", async () => {
  const desktop = await startDesktop({ trayHost: false });
  const watcher = await startWatcher(desktop, { silent: true });
  const started = Date.now();
  const host = startHost(desktop);
  try {
    await waitFor(() => watcher.asked.length === 1, { what: "the item's registration" });
    // The start waits 5 s for the answer; no answer shows the window.
    const window = await waitFor(() => shownWindow(desktop), { ms: 15000, what: "the window at start" });
    assert.equal(host.stderr, noTrayLine);
    await host.pageReady();
    const other = await startOtherWindow(desktop);
    await other.focus();
    await sleep(1000);
    assert.equal(await shownWindow(desktop), window);

    // The watcher takes the item, later than a bus call's usual timeout of
    // 25 s: focus loss hides the window again.
    await sleep(Math.max(0, started + 30000 - Date.now()));
    await watcher.command("answer");
    await watcher.command("activate 900 10");
    await waitFor(async () => (await activeWindowId(desktop)) === window, { what: "the focus" });
    await other.focus();
    await waitFor(async () => (await shownWindow(desktop)) === undefined, { what: "the hide on focus loss" });
    assert.equal(host.stderr, noTrayLine);
    assert.equal(host.exit, undefined);
  } finally {
    host.kill();
    await host.exited;
    await desktop.close();
  }
});

test("a watcher counts only while it has a host: the window follows a host that comes late, after a refusal too, or goes", async () => {
  const refusalLine =
    "tray: the status notifier watcher did not take the tray icon: GDBus.Error:org.freedesktop.DBus.Error.Failed: " +
    "the test watcher refuses the item\n";
  const cases = [
    {
      name: "no host at start, one later",
      watcher: { host: false },
      shownAtStart: true,
      change: (watcher) => watcher.command("register-host"),
      shownAfter: false,
      stderr: noTrayLine,
    },
    {
      name: "a watcher that can't tell whether it has a host",
      watcher: { hostProperty: false },
      shownAtStart: false,
      stderr: "",
    },
    {
      name: "the host goes while the window is hidden",
      watcher: {},
      shownAtStart: false,
      change: (watcher) => watcher.command("unregister-host"),
      shownAfter: true,
      stderr: trayGoneLine,
    },
    {
      name: "the host goes, and the watcher does not answer whether another is there",
      watcher: {},
      shownAtStart: false,
      async change(watcher) {
        await watcher.command("ignore-host-reads");
        await watcher.command("unregister-host");
      },
      shownAfter: true,
      // No longer than the start would wait for an answer, with some leeway.
      shownWithinMs: 8000,
      stderr: trayGoneLine,
    },
    {
      name: "a refusal, then a host",
      watcher: { silent: true },
      async start(watcher) {
        await waitFor(() => watcher.asked.length === 1, { what: "the item's registration" });
        await watcher.command("refuse");
      },
      shownAtStart: true,
      async change(watcher) {
        await watcher.command("register-host");
        await waitFor(() => watcher.asked.length === 2, { what: "the item's registration once a host is there" });
        await watcher.command("answer");
        assert.equal(watcher.items.length, 1);
      },
      shownAfter: false,
      stderr: refusalLine + noTrayLine,
    },
  ];
  for (const c of cases) {
    const desktop = await startDesktop({ trayHost: false });
    const watcher = await startWatcher(desktop, c.watcher);
    const host = startHost(desktop);
    try {
      await c.start?.(watcher);
      await host.pageReady(`the page (${c.name})`);
      const other = await startOtherWindow(desktop);
      // Shown: focus loss leaves the window shown. Hidden: the panel's click
      // shows it, and focus loss hides it again.
      const followsRules = async (shown, when) => {
        const what = `${when} (${c.name})`;
        if (shown) {
          const window = await waitFor(() => shownWindow(desktop), { ms: c.shownWithinMs, what: `the window ${what}` });
          await other.focus();
          await sleep(1000);
          assert.equal(await shownWindow(desktop), window, what);
          return;
        }
        await watcher.command("activate 900 10");
        const window = await waitFor(() => shownWindow(desktop), { what: `the window ${what}` });
        await waitFor(async () => (await activeWindowId(desktop)) === window, { what: `the focus ${what}` });
        await other.focus();
        await waitFor(async () => (await shownWindow(desktop)) === undefined, { what: `the hide ${what}` });
      };
      await followsRules(c.shownAtStart, "at start");
      if (c.change) {
        await c.change(watcher);
        await followsRules(c.shownAfter, "after the change");
      }
      assert.equal(host.stderr, c.stderr, c.name);
      assert.equal(host.exit, undefined, c.name);
    } finally {
      host.kill();
      await host.exited;
      await desktop.close();
    }
  }
});
