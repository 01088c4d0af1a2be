// The real host on a desktop with a tray host and on one without: without
// one, nothing could ever show the window, so the host shows it at start
// and says why on standard error.

import { test } from "node:test";
import assert from "node:assert/strict";
import { activeWindowId, sleep, startDesktop, startHost, trayIcon, visibleWindowIds, waitFor } from "./desktop.mjs";

const shownWindow = async (desktop) => (await visibleWindowIds(desktop, "^Tessaloom$"))[0];

test("the window starts hidden behind the tray icon, or shown with a line when there is no tray", async () => {
  const cases = [
    { name: "with a tray host", trayHost: true, shown: false, stderr: "" },
    {
      name: "without a tray host",
      trayHost: false,
      shown: true,
      stderr: "No system tray found on this desktop: the window is shown at start, since no tray icon can open it.\n",
    },
  ];
  for (const c of cases) {
    const desktop = await startDesktop({ trayHost: c.trayHost });
    const host = startHost(desktop);
    try {
      await waitFor(() => host.evaluate("return document.readyState === 'complete' && !!window.__TESSALOOM_INTERNALS__"), {
        what: `the page ${c.name}`,
      });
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
