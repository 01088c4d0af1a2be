// What the road of a user needs around the real host: the local service as
// the host's proxy, a recorder as the desktop's default handler for folders,
// a compositor for the transparent window, and the window's content reached
// through the pointer and the keyboard.

import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startMockService } from "../../tools/mock-service/mock-service.mjs";
import { activeWindowId, clickAt, frameExtents, sleep, startHost, trayIcon, visibleWindowIds, waitFor, workArea } from "./desktop.mjs";
import { grabPixels, saveWholePicture, writePng } from "./window_picture.mjs";

// The desktop's default handler for folders becomes a script that writes each
// path it is given as a line of `opened.txt` in the test's home.
export function recordOpenedFolders(desktop) {
  const recorder = join(desktop.home, "folder-recorder.sh");
  const record = join(desktop.home, "opened.txt");
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(recorder, 0o755);
  const applications = join(desktop.env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "folder-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=Folder recorder\nExec=${recorder} %f\nMimeType=inode/directory;\nNoDisplay=true\n`,
  );
  mkdirSync(desktop.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(
    join(desktop.env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\ninode/directory=folder-recorder.desktop\n",
  );
  return () => (existsSync(record) ? readFileSync(record, "utf8").split("\n").filter(Boolean) : []);
}

// The local service on a free port, the host pointed at it as its proxy: the
// page's base URL http://localhost:4000 reaches it through the proxy.
// `binary` and `env` (added to the host's environment) as for `startHost`.
export async function startRoad(desktop, { binary, env = {} } = {}) {
  const compositor = spawn("xcompmgr", [], { env: desktop.env, stdio: "ignore" });
  const service = await startMockService({ port: 0 });
  const openedFolders = recordOpenedFolders(desktop);
  const host = startHost(desktop, {
    binary,
    env: { HTTP_PROXY: service.url, HTTPS_PROXY: service.url, NO_PROXY: "", ALL_PROXY: "", ...env },
  });
  const close = async () => {
    host.kill();
    await host.exited;
    await service.close();
    compositor.kill();
  };
  try {
    const icon = await waitFor(() => trayIcon(desktop).catch(() => undefined), { what: "the tray icon" });
    await host.pageReady();
    return { service, host, app: appWindow(desktop, host, icon), openedFolders, close };
  } catch (error) {
    await close();
    throw error;
  }
}

// The page's element that shows `text` (its own text or its accessible name),
// controls before other elements, inside `within` (a selector), as a script
// expression; null when there is none.
const elementWithText = (text, within) => `(() => {
  const scope = document.querySelector(${JSON.stringify(within)});
  if (!scope) return null;
  const wanted = ${JSON.stringify(text)};
  const shows = (e) => {
    const r = e.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && (e.getAttribute("aria-label") === wanted || e.textContent.trim() === wanted);
  };
  const controls = [...scope.querySelectorAll("button, a, label, input, [role=checkbox]")];
  return controls.find(shows) ?? [...scope.querySelectorAll("*")].find(shows) ?? null;
})()`;

// The window "main" as a user meets it: shown by the tray icon, its content
// found by text and reached with xdotool at the element's place on screen.
export function appWindow(desktop, host, icon) {
  const iconCenter = [icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2)];
  const windowId = async () => (await visibleWindowIds(desktop, "^Tessaloom$"))[0];

  async function origin() {
    const info = await desktop.x("xwininfo", "-id", await waitFor(windowId, { what: "the window" }));
    return [Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]), Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1])];
  }

  // Why the window of `height` pixels is not yet as high as it gets for a
  // shell of `shell` pixels (the shell's height, but no more than the work
  // area holds with the frame), or null.
  async function notFitted(height, shell) {
    const frame = await frameExtents(desktop, await windowId());
    const fitted = Math.min(shell, (await workArea(desktop)).height - (frame ? frame.top + frame.bottom : 0));
    return Math.abs(height - fitted) >= 1 ? `the window is ${height} high, the shell ${shell}` : null;
  }

  const app = {
    windowId,
    // Clicks the tray icon until the window shows and keeps the focus: on a
    // busy display the tray host can take the focus back just after the
    // click, and the window then hides as it does on every focus loss.
    async show() {
      for (let attempt = 1; ; attempt++) {
        await clickAt(desktop, ...iconCenter);
        const id = await waitFor(windowId, { what: "the window" });
        await waitFor(async () => (await activeWindowId(desktop)) === id, { what: "the window's focus" });
        await sleep(500);
        if ((await windowId()) === id && (await activeWindowId(desktop)) === id) return id;
        if (attempt === 3) throw new Error("the window does not keep the focus after a click on the tray icon");
      }
    },
    async isShown() {
      return Boolean(await windowId());
    },
    async size() {
      const info = await desktop.x("xwininfo", "-id", await windowId());
      return { width: Number(/Width:\s+(\d+)/.exec(info)[1]), height: Number(/Height:\s+(\d+)/.exec(info)[1]) };
    },
    text() {
      return host.evaluate("return document.body.innerText");
    },
    async waitForText(text, ms = 20000) {
      await waitFor(async () => (await app.text()).includes(text), { ms, what: `the text "${text}"` });
    },
    // Clicks the element showing `text` (see `press`). The page notes each
    // press it gets, in the capture phase before the press does anything:
    // a press that a busy display lost is given again after 15 seconds, and
    // one that met another element fails the road.
    async click(text, { within = "body" } = {}) {
      await host.evaluate(`
        if (window.__roadPress) document.removeEventListener("pointerdown", window.__roadPress, true);
        window.__roadPressed = [];
        window.__roadPress = (event) => {
          const e = ${elementWithText(text, within)};
          window.__roadPressed.push(e && (e === event.target || e.contains(event.target)) ? "hit" : event.target.outerHTML.slice(0, 80));
        };
        document.addEventListener("pointerdown", window.__roadPress, true);
        return true;`);
      for (let attempt = 1; ; attempt++) {
        await app.press(text, { within });
        // A page loaded anew since has lost its notes: the press reached the old one.
        const notes = `return !window.__roadPressed ? ["hit"] : window.__roadPressed.length ? window.__roadPressed : null`;
        const pressed = await waitFor(() => host.evaluate(notes), {
          ms: 15000,
          what: `the press on "${text}"`,
        }).catch(() => null);
        if (pressed?.includes("hit")) return;
        if (pressed) throw new Error(`the press meant for "${text}" met ${pressed.join(", ")}`);
        if (attempt === 3) throw new Error(`the page got none of three presses on "${text}"`);
      }
    },
    // Clicks the middle of the element showing `text` once nothing moves:
    // the window keeps its place and size and is as high as the shell, or
    // as the work area allows (a resize still to come would move what lies
    // under the pointer), no
    // transition runs (a dialog zooming in), the element keeps its box,
    // and nothing (a notice, an overlay) lies above its middle. The pointer
    // waits off the window, where it holds no notice open.
    async press(text, { within = "body" } = {}) {
      await desktop.x("xdotool", "mousemove", "0", "767");
      // The element's middle and box with the window's place and size, or
      // why it cannot be clicked yet.
      const place = async () => {
        const box = await host.evaluate(`const e = ${elementWithText(text, within)};
          if (!e) return "not shown";
          const moving = document.getAnimations().filter((a) => a.playState === "running" && a.effect?.getTiming().iterations !== Infinity);
          if (moving.length) return "moving: " + moving.map((a) => a.animationName ?? a.transitionProperty ?? a.constructor.name).join(", ");
          const r = e.getBoundingClientRect(); const x = r.x + r.width / 2, y = r.y + r.height / 2;
          const top = document.elementFromPoint(x, y);
          if (!top) return "outside the window's view";
          if (e !== top && !e.contains(top)) return "covered by " + top.outerHTML.slice(0, 80);
          const shell = document.getElementById("root").firstElementChild.getBoundingClientRect();
          return [x, y, r.width, r.height, shell.height];`);
        if (typeof box === "string") return { why: box };
        const { width, height } = await app.size();
        const unfitted = await notFitted(height, box.pop());
        if (unfitted) return { why: unfitted };
        return { where: JSON.stringify([...(await origin()), width, height, ...box]) };
      };
      let why = "";
      const settled = await waitFor(
        async () => {
          const first = await place();
          if (first.why) return void (why = first.why);
          await sleep(150);
          const second = await place();
          why = second.why ?? "still moving";
          return first.where === second.where && first.where;
        },
        { ms: 20000, what: `something to click showing "${text}"` },
      ).catch((error) => {
        error.message += ` (last seen: ${why})`;
        throw error;
      });
      const [left, top, , , x, y] = JSON.parse(settled);
      await clickAt(desktop, Math.round(left + x), Math.round(top + y));
    },
    // Replaces the value of the input that the label `label` names by
    // `text`, typed once the click on the label has given it the focus. A
    // busy display can lose a click or a key: then it all happens again.
    async fill(label, text) {
      const input = `document.getElementById([...document.querySelectorAll("label")].find((l) => l.textContent.trim() === ${JSON.stringify(label)})?.htmlFor)`;
      const holds = (value) => host.evaluate(`return ${input}.value === ${JSON.stringify(value)}`);
      for (let attempt = 1; ; attempt++) {
        try {
          await app.click(label);
          await waitFor(() => host.evaluate(`const input = ${input}; return !!input && document.activeElement === input`), {
            ms: 4000,
            what: `the focus in "${label}"`,
          });
          await desktop.x("xdotool", "key", "ctrl+a", "BackSpace");
          await waitFor(() => holds(""), { ms: 3000, what: `"${label}" to be empty` });
          await app.type(text);
          await waitFor(() => holds(text), { ms: 3000, what: `"${text}" in "${label}"` });
          return;
        } catch (error) {
          if (attempt === 3) throw error;
        }
      }
    },
    async type(text) {
      await desktop.x("xdotool", "type", "--delay", "40", text);
    },
    async key(...keys) {
      await desktop.x("xdotool", "key", ...keys);
    },
    // Writes a picture of the window alone (a compositor draws its
    // transparent corners) to `path`, once it shows the screen whole (see
    // saveWholePicture): also as high as the shell (or the work area), and
    // with no notice over the screen. `asShown` writes the window as it is
    // at once (the picture of a failure).
    async screenshot(path, { asShown = false } = {}) {
      const area = async () => {
        const [x, y] = await origin();
        return { x, y, ...(await app.size()) };
      };
      if (asShown) {
        const shown = await area();
        return writePng(path, { pixels: await grabPixels(desktop, shown), ...shown });
      }
      const ready = async () => {
        if (await host.evaluate("return !!document.querySelector('[data-sonner-toast]')")) return "a notice is shown";
        const { height } = await app.size();
        return notFitted(height, await host.evaluate("return document.getElementById('root').firstElementChild.getBoundingClientRect().height"));
      };
      await saveWholePicture({ desktop, host, path, area, ready });
    },
  };
  return app;
}
