// The real host on a desktop with a tray host and on one without: without
// one, nothing could ever show the window, so the host shows it at start,
// says why on standard error, never hides it and ends on a close request.
// A tray host that comes later takes the icon, and one that goes brings the
// window back: the X11 tray (trayer) and a panel's status notifier watcher.
// When a watcher counts as a tray (its answers, its host):
// tray_watcher.test.mjs.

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
  noTrayLine,
  shownWindow,
  sleep,
  startDesktop,
  startHost,
  startOtherWindow,
  startTrayHost,
  startWatcher,
  trayGoneLine,
  trayIcon,
  waitFor,
} from "./desktop.mjs";
import { installWrappers } from "./page_bundles.mjs";

const run = promisify(execFile);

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
