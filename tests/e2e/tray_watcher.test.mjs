// The real host on a desktop whose tray is a panel's status notifier
// watcher: a watcher counts while it lists the item and has a host, a panel
// that shows the items; the start waits at most 5 s for its answers. Without
// one, the host has the rules of a desktop without a tray (see
// tray_host.test.mjs).

import { test } from "node:test";
import assert from "node:assert/strict";
import {
  activeWindowId,
  noTrayLine,
  shownWindow,
  sleep,
  startDesktop,
  startHost,
  startOtherWindow,
  startWatcher,
  trayGoneLine,
  waitFor,
} from "./desktop.mjs";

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
