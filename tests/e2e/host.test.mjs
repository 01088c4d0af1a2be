// The real host under a virtual display: tray icon, window rules, menu,
// exit statuses and the bridge.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import {
  activeWindowId,
  appClass,
  clickAt,
  sleep,
  startDesktop,
  startHost,
  trayIcon,
  visibleClassWindowIds,
  visibleWindowIds,
  waitFor,
} from "./desktop.mjs";

const run = promisify(execFile);
const sendCloseRequest = process.env.TESSALOOM_SEND_CLOSE;

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(async () => {
  await desktop?.close();
});

async function startWithTray() {
  const host = startHost(desktop);
  const icon = await waitFor(() => trayIcon(desktop), { what: "the tray icon" });
  return { host, icon, center: [icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2)] };
}

test("a normal start prints nothing and shows only the tray icon", async () => {
  const { host } = await startWithTray();
  try {
    await host.pageReady();
    await sleep(500);
    assert.deepEqual(await visibleWindowIds(desktop, "^Tessaloom$"), []);
    assert.equal(host.stdout, "");
    assert.equal(host.stderr, "");
    assert.equal(host.exit, undefined);
  } finally {
    await host.stop();
  }
});

test("a left click shows and focuses the window with the page; a close request hides it", async () => {
  const { host, center } = await startWithTray();
  try {
    await host.pageReady();
    await clickAt(desktop, ...center);
    const [window] = await waitFor(() => visibleWindowIds(desktop, "^Tessaloom$").then((ids) => ids.length && ids), {
      what: "the window",
    });
    await waitFor(async () => (await activeWindowId(desktop)) === window, { what: "the focus" });
    assert.equal(await host.evaluate("return document.title"), "Tessaloom");
    assert.equal(await host.evaluate("return window.__TESSALOOM_INTERNALS__.metadata.currentWindow.label"), "main");
    assert.equal(await host.evaluate("return window.__TESSALOOM_OS__.platform"), "linux");

    await host.evaluate("window.keptState = 42; return true");
    await run(sendCloseRequest, [window], { env: desktop.env });
    await waitFor(async () => (await visibleWindowIds(desktop, "^Tessaloom$")).length === 0, { what: "the hide" });
    assert.equal(host.exit, undefined);

    // The page hides its window when it loses the focus; on a busy machine
    // that hide, sent for the close request's focus loss, can come after the
    // next click has shown the window, so the click is given again.
    await waitFor(
      async () => {
        if ((await visibleWindowIds(desktop, "^Tessaloom$")).length === 1) return true;
        await clickAt(desktop, ...center);
        await sleep(500);
        return false;
      },
      { what: "the window again" },
    );
    assert.equal(await host.evaluate("return window.keptState"), 42);
    assert.equal(host.stderr, "");
  } finally {
    await host.stop();
  }
});

test("a right click opens the menu at the pointer; Escape closes it; Quit ends with status 0", async () => {
  const { host, center } = await startWithTray();
  try {
    await host.pageReady();
    const before = new Set(await visibleClassWindowIds(desktop, appClass));
    await clickAt(desktop, ...center, 3);
    const [menu] = await waitFor(
      async () => {
        const added = (await visibleClassWindowIds(desktop, appClass)).filter((id) => !before.has(id));
        return added.length && added;
      },
      { what: "the menu" },
    );
    const geometry = await desktop.x("xdotool", "getwindowgeometry", menu);
    const [, x, y] = geometry.match(/Position: (-?\d+),(-?\d+)/).map(Number);
    assert.ok(Math.abs(x - center[0]) < 120 && Math.abs(y - center[1]) < 120, geometry);
    assert.deepEqual(await visibleWindowIds(desktop, "^Tessaloom$"), []);

    await desktop.x("xdotool", "key", "Escape");
    await waitFor(async () => !(await visibleClassWindowIds(desktop, appClass)).includes(menu), {
      what: "the menu to close",
    });
    assert.equal(host.exit, undefined);

    await clickAt(desktop, ...center, 3);
    await sleep(300);
    await desktop.x("xdotool", "key", "Down", "Return");
    const exit = await host.waitForExit();
    assert.deepEqual(exit, { code: 0, signal: null });
    assert.equal(host.stdout, "");
  } finally {
    await host.stop();
  }
});

test("the page reaches the host through the bridge; a wrong key gets no answer (raw bytes: a failed load)", async () => {
  const { host } = await startWithTray();
  try {
    await host.pageReady();
    const greeting = await host.evaluate(
      "return window.__TESSALOOM_INTERNALS__.invoke('greet', { name: 'Ada' }).then((v) => 'ok ' + v, (e) => 'error ' + e)",
    );
    assert.equal(greeting, "ok Hello, Ada! You've been greeted from C++!");

    const refused = await host.evaluate(
      "return window.__TESSALOOM_INTERNALS__.invoke('plugin:os|platform').then((v) => 'ok', (e) => 'error ' + e)",
    );
    assert.equal(refused, "error Command plugin:os|platform not allowed by ACL");

    const raw = await host.evaluate(
      "return window.__TESSALOOM_INTERNALS__.invoke('no_such_command', new Uint8Array([1, 2, 3])).then((v) => 'ok', (e) => 'error ' + e)",
    );
    assert.equal(raw, "error Command no_such_command not found");

    const wrongKey = await host.evaluate(`
      const message = JSON.stringify({ cmd: 'greet', key: 'wrong', args: { name: 'x' }, headers: {}, url: location.href });
      const answer = window.webkit.messageHandlers.tessaloom.postMessage(message).then(() => 'answered', () => 'answered');
      return Promise.race([answer, new Promise((resolve) => setTimeout(() => resolve('no answer'), 1500))]);`);
    assert.equal(wrongKey, "no answer");

    const wrongKeyBytes = await host.evaluate(`
      const answer = fetch('ipc://localhost/greet', { method: 'POST', body: new Uint8Array([1]),
          headers: { 'Tessaloom-Invoke-Key': 'wrong' } }).then(() => 'answered', () => 'failed load');
      return Promise.race([answer, new Promise((resolve) => setTimeout(() => resolve('no answer'), 1500))]);`);
    assert.equal(wrongKeyBytes, "failed load");
    assert.equal(host.stderr, "bridge: refused a call that carried a wrong key\n".repeat(2));
  } finally {
    await host.stop();
  }
});

test("the page keeps, reads and deletes its session tokens in the credential store", async () => {
  const { host } = await startWithTray();
  try {
    await host.pageReady();
    const steps = await host.evaluate(`
      const invoke = window.__TESSALOOM_INTERNALS__.invoke;
      const outcome = (promise) => promise.then((v) => 'ok ' + JSON.stringify(v), (e) => 'error ' + e);
      const value = JSON.stringify({ accessToken: 'a\u00e9\ud83d\ude00', refreshToken: 'r' });
      return [
        await outcome(invoke('set_entry', { key: 'authState', value })),
        await outcome(invoke('get_entry', { key: 'authState' })),
        await outcome(invoke('delete_entry', { key: 'authState' })),
        await outcome(invoke('get_entry', { key: 'authState' })),
      ];`);
    assert.equal(steps[0], "ok null");
    assert.equal(steps[1], `ok ${JSON.stringify(JSON.stringify({ accessToken: "a\u00e9\ud83d\ude00", refreshToken: "r" }))}`);
    assert.equal(steps[2], "ok null");
    assert.match(steps[3], /^error NO_ENTRY: /);
  } finally {
    await host.stop();
  }
});

test("a start without a display ends with status 101 and a report", async () => {
  const { DISPLAY, WAYLAND_DISPLAY, ...env } = desktop.env;
  const child = execFile(process.env.TESSALOOM_PROBE, [], { env });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const code = await new Promise((resolve) => child.on("exit", resolve));
  assert.equal(code, 101);
  assert.match(stderr, /^\nthread 'main' panicked at src\/lib\/start\.cpp:\d+:\d+:\nerror while running the application: cannot open the display/);
});
