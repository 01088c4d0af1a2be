// The page's frame in the real host: the window follows the shell's height and
// hides on focus loss, and the spinner shows only until the sign-in state is
// known. Saves screenshots of the spinner and of a notice stack (for docs/)
// into TESSALOOM_SCREENSHOT_DIR when that is set.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import {
  frameExtents,
  showWindow,
  sleep,
  startDesktop,
  startHost,
  trayIcon,
  visibleWindowIds,
  waitFor,
  workArea,
} from "./desktop.mjs";
import { installNoticeStack } from "./page_bundles.mjs";
import { saveWholePicture } from "./window_picture.mjs";
import { startMockService } from "../../tools/mock-service/mock-service.mjs";

const screenshots = process.env.TESSALOOM_SCREENSHOT_DIR;

let desktop;
let service;
before(async () => {
  desktop = await startDesktop({ compositor: true });
  service = await startMockService({ port: 0 });
  if (screenshots) mkdirSync(screenshots, { recursive: true });
});
after(async () => {
  await service?.close();
  await desktop?.close();
});

// The host with its page up, its HTTP going to `proxy` (the stand-in service
// by default).
async function startApp(proxy = service.url) {
  const host = startHost(desktop, { env: { HTTP_PROXY: proxy, HTTPS_PROXY: proxy, NO_PROXY: "", ALL_PROXY: "" } });
  const icon = await waitFor(() => trayIcon(desktop).catch(() => undefined), { what: "the tray icon" });
  await waitFor(() => host.evaluate("return document.readyState === 'complete' && !!document.getElementById('root')?.firstElementChild"), {
    what: "the page",
  });
  host.center = [icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2)];
  return host;
}

// The window's inner area on the display.
async function geometry(window) {
  const out = await desktop.x("xwininfo", "-id", window);
  const value = (label) => Number(out.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: value("Absolute upper-left X"), y: value("Absolute upper-left Y"), width: value("Width"), height: value("Height") };
}

// The shell's height, or null before the page has drawn it.
const shellHeight = (host) =>
  host.evaluate("return document.getElementById('root').firstElementChild?.getBoundingClientRect().height ?? null");
const showsLogin = (host) => host.evaluate("return document.body.innerText.includes('Gib Benutzername (E-Mail) und Passwort ein')");
const documentHidden = (host) => host.evaluate("return document.hidden");
const showsSpinner = (host) => host.evaluate("return !!document.querySelector('[role=status]')");

// Waits until the window is 360 pixels wide and as high as the shell.
async function followsShell(host, window) {
  const height = await waitFor(() => shellHeight(host), { what: "the shell" });
  let size;
  await waitFor(
    async () => {
      size = await geometry(window);
      return size.width === 360 && Math.abs(size.height - height) < 1;
    },
    { what: `the window to be 360 by ${height}` },
  ).catch((error) => {
    throw new Error(`${error.message}; it is ${size?.width} by ${size?.height}`);
  });
  return height;
}

test("after a tray click the window is as high as the shell's content, follows it, and hides when it loses the focus", async () => {
  const host = await startApp();
  let other;
  try {
    await waitFor(() => showsLogin(host), { what: "the login route" });
    // The document is hidden exactly while its window is.
    assert.equal(await documentHidden(host), true);
    const window = await showWindow(desktop, host.center);
    assert.equal(await documentHidden(host), false);
    const first = await followsShell(host, window);

    await host.evaluate("document.getElementById('root').firstElementChild.style.paddingBottom = '140.5px'; return true");
    const grown = await followsShell(host, window);
    assert.ok(grown > first + 140, `${grown} after ${first}`);

    other = spawn("xmessage", ["-name", "other-window", "another window"], { env: desktop.env, stdio: "ignore" });
    const [otherId] = await waitFor(() => visibleWindowIds(desktop, "other-window").then((ids) => ids.length && ids), {
      what: "another window",
    });
    await desktop.x("xdotool", "windowactivate", "--sync", otherId);
    await waitFor(async () => (await visibleWindowIds(desktop, "^Tessaloom$")).length === 0, { what: "the window to hide" });
    await waitFor(() => documentHidden(host), { what: "the document to be hidden" });
  } finally {
    other?.kill();
    host.kill();
    await host.exited;
  }
});

test("a notice stack lies over the window's content without changing its size", async () => {
  const host = await startApp();
  try {
    await waitFor(() => showsLogin(host), { what: "the login route" });
    // Room for the stack below the login screen's content.
    await host.evaluate("document.getElementById('root').firstElementChild.style.minHeight = '240px'; return true");
    const window = await showWindow(desktop, host.center);
    const height = await followsShell(host, window);
    await installNoticeStack(host);
    await host.evaluate(`
      window.noticeStack.show("info", "started downloading 4096 bytes");
      window.noticeStack.show("error", "Bitte wähle einen Ordner aus.");
      window.noticeStack.show("success", "Erfolgreich eingeloggt.");
      return true`);
    await waitFor(() => host.evaluate("return document.querySelectorAll('[data-sonner-toast]').length === 3"), {
      what: "three notices",
    });
    // The pointer on the stack spreads it out.
    const area = await geometry(window);
    await desktop.x("xdotool", "mousemove", String(area.x + 180), String(area.y + 40));
    const spreadOut = () => host.evaluate("return !!document.querySelector('[data-sonner-toast][data-expanded=true]')");
    let step = 1;
    await waitFor(
      async () => {
        await desktop.x("xdotool", "mousemove_relative", "--", String(step), "0");
        step = -step;
        return spreadOut();
      },
      { what: "the stack to spread" },
    );
    await sleep(1500); // the spreading, painted
    assert.equal((await geometry(window)).height, Math.round(height));
    assert.equal(await host.evaluate("return !!document.querySelector('section[aria-label=Notifications]')"), true);
    if (screenshots) {
      const stillSpread = async () => ((await spreadOut()) ? null : "the stack is not spread out");
      const path = join(screenshots, "notices.png");
      await saveWholePicture({ desktop, host, path, area: () => geometry(window), ready: stillSpread });
    }
  } finally {
    host.kill();
    await host.exited;
  }
});

test("notices count down while the window is hidden and do not wait for it to open", async () => {
  const host = await startApp();
  try {
    assert.equal(await documentHidden(host), true);
    await host.evaluate("window.noticeLifetime = 4000; return true");
    await installNoticeStack(host);
    const open = () => host.evaluate("return document.querySelectorAll('[data-sonner-toast]:not([data-removed=true])').length");
    const shown = Date.now();
    await host.evaluate(`
      window.noticeStack.show("info", "downloaded 16384 from 32768");
      window.noticeStack.show("info", "download finished");
      return true`);
    await waitFor(async () => (await open()) === 2, { what: "two notices" });
    await waitFor(async () => (await open()) === 0, { ms: 10000, what: "the notices to close in the hidden window" });
    assert.ok(Date.now() - shown > 3000, `closed after ${Date.now() - shown} ms`);
    await showWindow(desktop, host.center);
    assert.equal(await open(), 0);
  } finally {
    host.kill();
    await host.exited;
  }
});

test("the spinner shows while the service does not answer, and only until the request for the user fails", async () => {
  // A proxy that takes every connection and answers nothing until it is closed.
  const held = new Set();
  const silent = createServer((socket) => held.add(socket));
  await new Promise((resolve) => silent.listen(0, "127.0.0.1", resolve));
  const host = await startApp(`http://127.0.0.1:${silent.address().port}`);
  try {
    // Tokens are stored: the page asks the service for the user when it loads.
    await host.evaluate(`
      await window.__TESSALOOM_INTERNALS__.invoke("set_entry", { key: "authState", value: JSON.stringify({ accessToken: "a", refreshToken: "r" }) });
      setTimeout(() => location.reload());
      return true`);
    await waitFor(async () => held.size > 0, { what: "the request for the user" });
    const window = await showWindow(desktop, host.center);
    await followsShell(host, window);
    await sleep(1000);
    assert.equal(await showsSpinner(host), true);
    assert.equal(await showsLogin(host), false);
    if (screenshots) {
      // The spinner stands still for its picture.
      await host.evaluate("document.getAnimations().forEach((animation) => animation.pause()); return true");
      await saveWholePicture({ desktop, host, path: join(screenshots, "spinner.png"), area: () => geometry(window) });
    }

    for (const socket of held) socket.destroy();
    await waitFor(() => showsLogin(host), { what: "the login route after the failed request" });
    assert.equal(await showsSpinner(host), false);
  } finally {
    host.kill();
    await host.exited;
    silent.close();
    for (const socket of held) socket.destroy();
  }
});

test("a window taller than the screen's work area stays within it and its content scrolls", async () => {
  const folder = join(desktop.home, "media");
  const store = join(desktop.env.XDG_CONFIG_HOME, "com.tessaloom-desktop.app");
  mkdirSync(store, { recursive: true });
  writeFileSync(
    join(store, "settings.json"),
    JSON.stringify({ firstSteps: false, directory: folder, folderPath: "{{ projectName }}", fileNamePattern: "{{ fileType }}", ignoreOldAssets: true }),
  );
  const host = await startApp();
  try {
    const tokens = JSON.stringify(await service.demoTokens());
    await host.evaluate(`
      await window.__TESSALOOM_INTERNALS__.invoke("set_entry", { key: "authState", value: ${JSON.stringify(tokens)} });
      setTimeout(() => location.assign("/"));
      return true`);
    const click = (selector) => host.evaluate(`const e = document.querySelector(${JSON.stringify(selector)}); e?.click(); return !!e`);
    await waitFor(() => click("a[aria-label=Einstellungen]"), { what: "the home screen's gear" });
    // The settings, shown low on the screen, grow far past its height: a
    // long pattern, every variable of the builder six times over.
    const window = await showWindow(desktop, host.center);
    await followsShell(host, window);
    await desktop.x("xdotool", "windowmove", "--sync", window, "300", "400");
    await waitFor(() => click("button[aria-label='Dateiname bearbeiten']"), { what: "the file-name pen" });
    await waitFor(
      () => host.evaluate("const badges = [...document.querySelectorAll('.cursor-pointer')]; for (let i = 0; i < 6; i++) for (const b of badges) b.click(); return badges.length > 0"),
      { what: "the builder's variables" },
    );
    // The window, frame included, as high as the work area; the document,
    // as high as the window, scrolls the rest of the shell.
    const area = await workArea(desktop);
    const frame = await waitFor(() => frameExtents(desktop, window).catch(() => undefined), { what: "the window's frame" });
    const fitted = area.height - frame.top - frame.bottom;
    const shell = () =>
      host.evaluate("const s = document.scrollingElement; return [innerHeight, s.clientHeight, s.scrollHeight]");
    let seen;
    await waitFor(
      async () => {
        seen = [(await geometry(window)).height, ...(await shell())];
        return seen.slice(0, 3).every((height) => height === fitted);
      },
      { what: `the window and the document to be ${fitted} high` },
    ).catch((error) => {
      throw new Error(`${error.message}; window, view, document, content: ${seen}`);
    });
    const client = await geometry(window);
    assert.equal(client.width, 360);
    assert.ok(seen[3] > fitted, `content ${seen[3]}`);
    assert.ok(client.y - frame.top >= area.y && client.y + client.height + frame.bottom <= area.y + area.height,
      `window ${JSON.stringify(client)} with frame ${JSON.stringify(frame)} within ${JSON.stringify(area)}`);

    // The wheel brings the save button into view; a click on it saves.
    const saveButton = `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Speichern")`;
    const saveBox = () => host.evaluate(`const r = ${saveButton}.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2, r.bottom <= innerHeight]`);
    assert.equal((await saveBox())[2], false);
    // The engine's scrolling takes up a new height a moment after the resize;
    // a wheel turned at once can carry the document past its end.
    await sleep(1000);
    await desktop.x("xdotool", "mousemove", String(client.x + 180), String(client.y + 200));
    await waitFor(
      async () => {
        await desktop.x("xdotool", "click", "--repeat", "5", "--delay", "50", "5");
        return (await saveBox())[2];
      },
      { what: "the save button to scroll into view" },
    );
    await sleep(1500); // the scroll, painted
    const [top, shown, whole] = await host.evaluate("const s = document.scrollingElement; return [s.scrollTop, s.clientHeight, s.scrollHeight]");
    assert.ok(top + shown <= whole, `scrolled to ${top} + ${shown} of ${whole}`);
    if (screenshots) await saveWholePicture({ desktop, host, path: join(screenshots, "scrolled.png"), area: () => geometry(window) });
    const [x, y] = await saveBox();
    await desktop.x("xdotool", "mousemove", String(Math.round(client.x + x)), String(Math.round(client.y + y)), "click", "1");
    await waitFor(() => host.evaluate("return !!document.querySelector('a[aria-label=Einstellungen]')"), { what: "the home screen after saving" });
  } finally {
    host.kill();
    await host.exited;
  }
});
