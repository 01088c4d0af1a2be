// A virtual desktop for end-to-end tests: Xvfb, a window manager (openbox)
// and a tray host (trayer), plus the host under test with its probe.

import { spawn, execFile } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { once } from "node:events";
import { createInterface } from "node:readline";
import { promisify } from "node:util";

const run = promisify(execFile);

// The window class of every window of the host.
export const appClass = "com.tessaloom-desktop.app";

// The host's lines on standard error when no tray shows its icon.
export const noTrayLine =
  "No system tray found on this desktop: the window is shown at start, since no tray icon can open it.\n";
export const trayGoneLine = "The system tray went away: the window is shown, since no tray icon can open it.\n";

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it answers a truthy value or `ms` pass.
export async function waitFor(probe, { ms = 20000, every = 100, what = "condition" } = {}) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

function firstLine(stream) {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: stream });
    lines.once("line", (line) => {
      lines.close();
      resolve(line);
    });
    stream.once("error", reject);
  });
}

// `compositor`: also run a compositing manager, so that the transparent
// window shows only its page's own shapes (for screenshots). `trayHost`:
// false leaves the tray host out, for a desktop without a tray. `wayland`:
// a Wayland session instead (see startWaylandSession), with no X display
// for the host and no tray.
export async function startDesktop({ compositor = false, trayHost = true, wayland = false } = {}) {
  const home = mkdtempSync(join(tmpdir(), "tessaloom-e2e-"));
  mkdirSync(join(home, "runtime"), { mode: 0o700 });
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const display = `:${(await firstLine(xvfb.stdio[3])).trim()}`;
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_RUNTIME_DIR: join(home, "runtime"),
    NO_AT_BRIDGE: "1",
    // The web view's processes would otherwise keep writing a shader cache
    // into the home while it is removed.
    MESA_SHADER_CACHE_DISABLE: "true",
  };
  delete env.GNOME_KEYRING_CONTROL;
  // A steady text cursor: a blinking one makes two pictures of a focused
  // field taken in a row differ, and a loaded machine then finds no pair
  // that agrees before the screenshot's time is up.
  mkdirSync(join(env.XDG_CONFIG_HOME, "gtk-3.0"), { recursive: true });
  writeFileSync(join(env.XDG_CONFIG_HOME, "gtk-3.0", "settings.ini"), "[Settings]\ngtk-cursor-blink=false\n");
  const children = [xvfb];

  // A session bus of its own with an unlocked keyring, for the credential store.
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=3"], {
    env,
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  children.push(bus);
  env.DBUS_SESSION_BUS_ADDRESS = (await firstLine(bus.stdio[3])).trim();
  const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    env,
    stdio: ["pipe", "ignore", "ignore"],
  });
  keyring.stdin.end("keyring-of-a-test-run");
  children.push(keyring);
  const desktop = {
    display,
    env,
    home,
    async x(command, ...args) {
      const { stdout } = await run(command, args, { env });
      return stdout;
    },
    async close() {
      for (const child of children.reverse()) child.kill("SIGKILL");
      // Helper processes of the web view may still write for a moment; on a
      // busy machine longer than that, and a home left behind fails no test.
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 25, retryDelay: 200 });
      } catch (error) {
        console.error(`left ${home} behind: ${error.message}`);
      }
    },
  };
  await waitFor(
    async () =>
      (
        await desktop.x(
          "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
          "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets",
        )
      ).includes("boolean true"),
    { ms: 60000, what: "the keyring" },
  );
  desktop.children = children;
  if (wayland) {
    await startWaylandSession(desktop);
    return desktop;
  }
  await startUntilReady(children, env, "openbox", ["--sm-disable"], "the window manager", async () =>
    (await desktop.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")).includes("window id"),
  );
  if (compositor) children.push(spawn("xcompmgr", [], { env, stdio: "ignore" }));
  if (trayHost) await startTrayHost(desktop);
  return desktop;
}

// A Wayland compositor (weston with its desktop shell) in the desktop's
// virtual display, which lends it a keyboard and a pointer: weston's
// headless backend has no seat, so no window there ever gets the focus.
// From then on the desktop's programs see only the Wayland display
// (`desktop.env` has WAYLAND_DISPLAY and no DISPLAY). `desktop.screenshot()`
// answers a PNG of the whole screen, through weston's screenshooter (which
// its debug switch allows), and answers its path; `desktop.startClient()` starts another
// program's window, which takes the focus as it appears.
async function startWaylandSession(desktop) {
  const socket = "wayland-tessaloom";
  const weston = spawn(
    "weston",
    ["--backend=x11-backend.so", "--use-pixman", "--width=1024", "--height=768", `--socket=${socket}`, "--idle-time=0",
     "--no-config", "--debug"],
    { env: desktop.env, stdio: "ignore" },
  );
  desktop.children.push(weston);
  await waitFor(() => existsSync(join(desktop.env.XDG_RUNTIME_DIR, socket)), { ms: 60000, what: "the compositor" });
  desktop.env.WAYLAND_DISPLAY = socket;
  delete desktop.env.DISPLAY;
  desktop.screenshot = async () => {
    const folder = mkdtempSync(join(desktop.home, "screenshot-"));
    await run("weston-screenshooter", [], { env: desktop.env, cwd: folder });
    const [file] = readdirSync(folder);
    return join(folder, file);
  };
  desktop.startClient = () => {
    const client = spawn("weston-flower", [], { env: desktop.env, stdio: "ignore" });
    desktop.children.push(client);
    return client;
  };
}

// Starts the X11 tray host (trayer) on the desktop and waits for its panel;
// answers a way to end it.
export async function startTrayHost(desktop) {
  const trayer = await startUntilReady(
    desktop.children,
    desktop.env,
    "trayer",
    ["--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "100", "--height", "32"],
    "the tray host",
    async () => (await windows(desktop)).some((w) => w.name === "panel"),
  );
  return {
    stop: async () => {
      trayer.kill("SIGKILL");
      await waitFor(async () => !(await windows(desktop)).some((w) => w.name === "panel"), { what: "the panel to go" });
    },
  };
}

// A panel's status notifier watcher on the desktop's session bus (the test
// program TESSALOOM_STATUS_NOTIFIER_WATCHER), once it owns its name: `items`
// lists the bus names of the items that registered with it, in order,
// `command(line)` acts on the last one as a panel would and answers the
// program's answer, `stop()` ends it as a panel that quits does. `silent`:
// a watcher that holds each registration unanswered (listed in `asked`)
// until the command "answer". `host`: false for a watcher with no host at
// start (the command "register-host" brings one). `hostProperty`: false for
// a watcher without the property IsStatusNotifierHostRegistered.
// `dropEach`: a watcher that drops each item right after taking it.
export async function startWatcher(desktop, { silent = false, host = true, hostProperty = true, dropEach = false } = {}) {
  const args = [
    ...(silent ? ["--silent"] : []),
    ...(host ? [] : ["--no-host"]),
    ...(hostProperty ? [] : ["--no-host-property"]),
    ...(dropEach ? ["--drop-each"] : []),
  ];
  const child = spawn(process.env.TESSALOOM_STATUS_NOTIFIER_WATCHER, args, {
    env: desktop.env,
    stdio: ["pipe", "pipe", "inherit"],
  });
  desktop.children.push(child);
  const items = [];
  const asked = [];
  const answers = [];
  let readySignal;
  const ready = new Promise((resolve) => (readySignal = resolve));
  createInterface({ input: child.stdout }).on("line", (line) => {
    const message = JSON.parse(line);
    if ("ready" in message) readySignal();
    else if ("registered" in message) items.push(message.registered);
    else if ("asked" in message) asked.push(message.asked);
    else answers.shift()?.(message);
  });
  const exited = once(child, "exit");
  await Promise.race([ready, exited.then(() => Promise.reject(new Error("the watcher ended before it was ready")))]);
  return {
    items,
    asked,
    command: (line) =>
      new Promise((resolve, reject) => {
        answers.push((answer) => (answer.ok ? resolve(answer) : reject(new Error(answer.error))));
        child.stdin.write(line + "\n");
      }),
    stop: async () => {
      child.kill("SIGKILL");
      await exited;
    },
  };
}

// Starts a program of the desktop and waits until `ready()` holds. A busy
// machine can make the program fail to open the display ("Failed to open
// the display"), and it then ends at once: it is started again.
async function startUntilReady(children, env, command, args, what, ready) {
  for (let attempt = 1; ; attempt++) {
    const child = spawn(command, args, { env, stdio: "ignore" });
    children.push(child);
    let ended = false;
    child.once("exit", () => (ended = true));
    await waitFor(async () => ended || (await ready()), { ms: 60000, what });
    if (!ended || (await ready())) return child;
    if (attempt === 3) throw new Error(`${command} ended before ${what} was ready, three times`);
  }
}

// Every window of the display with its nesting depth and absolute geometry.
export async function windows(desktop) {
  let tree;
  try {
    tree = await desktop.x("xwininfo", "-root", "-tree");
  } catch {
    return []; // a window went away while the tree was read: ask again later
  }
  const pattern = /^(\s*)(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)): \(([^)]*)\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)/;
  return tree
    .split("\n")
    .map((line) => line.match(pattern))
    .filter(Boolean)
    .map(([, indent, id, name, classes, width, height, x, y]) => ({
      depth: indent.length,
      id,
      name: name ?? "",
      classes,
      width: Number(width),
      height: Number(height),
      x: Number(x),
      y: Number(y),
    }));
}

// The tray icon of the host: its window inside the tray host's panel.
export async function trayIcon(desktop) {
  const all = await windows(desktop);
  const panel = all.find((w) => w.name === "panel");
  if (!panel) return undefined;
  return all.find(
    (w) =>
      w.classes.includes(`"${appClass}"`) &&
      w.depth > panel.depth &&
      w.x >= panel.x &&
      w.y >= panel.y &&
      w.x < panel.x + panel.width &&
      w.width > 1,
  );
}

// The work area of the screen, and the frame the window manager draws around
// the window `id`, in pixels.
export async function workArea(desktop) {
  const [x, y, width, height] = (await desktop.x("xprop", "-root", "_NET_WORKAREA")).match(/\d+/g).map(Number);
  return { x, y, width, height };
}
export async function frameExtents(desktop, id) {
  const extents = (await desktop.x("xprop", "-id", id, "_NET_FRAME_EXTENTS")).match(/=\s*(.*)/);
  if (!extents) return undefined; // not framed yet
  const [left, right, top, bottom] = extents[1].split(",").map(Number);
  return { left, right, top, bottom };
}

export async function visibleWindowIds(desktop, name) {
  try {
    const out = await desktop.x("xdotool", "search", "--onlyvisible", "--name", name);
    return out.split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits with 1 when nothing matches
  }
}

// The app's window when it is shown.
export const shownWindow = async (desktop) => (await visibleWindowIds(desktop, "^Tessaloom$"))[0];

export async function visibleClassWindowIds(desktop, className) {
  try {
    const out = await desktop.x("xdotool", "search", "--onlyvisible", "--class", className);
    return out.split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

// Another program's window on the desktop (xmessage), which `focus()`
// activates so that the host's window loses the focus.
export async function startOtherWindow(desktop) {
  const child = spawn("xmessage", ["-name", "other-window", "another window"], { env: desktop.env, stdio: "ignore" });
  desktop.children.push(child);
  const [id] = await waitFor(() => visibleWindowIds(desktop, "other-window").then((ids) => ids.length && ids), {
    what: "another window",
  });
  return {
    id,
    focus: () => desktop.x("xdotool", "windowactivate", "--sync", id),
  };
}

export async function activeWindowId(desktop) {
  try {
    return (await desktop.x("xdotool", "getactivewindow")).trim();
  } catch {
    return "";
  }
}

// Shows the host's window with a click on its tray icon at `center` and
// waits until it has the focus; answers its window id.
export async function showWindow(desktop, center) {
  await clickAt(desktop, ...center);
  const [window] = await waitFor(() => visibleWindowIds(desktop, "^Tessaloom$").then((ids) => ids.length && ids), {
    what: "the window",
  });
  await waitFor(async () => (await activeWindowId(desktop)) === window, { what: "the focus" });
  return window;
}

export async function clickAt(desktop, x, y, button = 1) {
  await desktop.x("xdotool", "mousemove", String(x), String(y), "click", String(button));
}

// The host under test: the probe build of the host, with its standard
// output and error collected and a way to run script in its page.
// `pidNamespace`: in a PID namespace of its own, where the host is process
// 1, as in a container or a sandboxed app format (needs root).
export function startHost(desktop, { binary = process.env.TESSALOOM_PROBE, env = {}, pidNamespace = false } = {}) {
  const [command, args] = pidNamespace ? ["unshare", ["--pid", "--kill-child", binary]] : [binary, []];
  const child = spawn(command, args, {
    env: { ...desktop.env, ...env },
    stdio: ["pipe", "pipe", "pipe", "pipe"],
  });
  const host = { child, stdout: "", stderr: "", exit: undefined };
  child.stdout.on("data", (chunk) => (host.stdout += chunk));
  child.stderr.on("data", (chunk) => (host.stderr += chunk));
  host.exited = once(child, "exit").then(([code, signal]) => (host.exit = { code, signal }));
  const answers = createInterface({ input: child.stdio[3] });
  const waiting = [];
  answers.on("line", (line) => waiting.shift()?.(JSON.parse(line)));

  // Runs `body` as an async function in the page; resolves with its value,
  // rejects with the error it raised.
  host.evaluate = (body) =>
    new Promise((resolve, reject) => {
      waiting.push((answer) => (answer.ok ? resolve(answer.value) : reject(new Error(answer.error))));
      child.stdin.write(body.replace(/\n/g, " ") + "\n");
    });
  // Waits until the page has loaded with its bridge.
  host.pageReady = (what = "the page") =>
    waitFor(() => host.evaluate("return document.readyState === 'complete' && !!window.__TESSALOOM_INTERNALS__"), {
      what,
    });
  host.waitForExit = async (ms = 10000) => {
    await Promise.race([host.exited, sleep(ms)]);
    return host.exit;
  };
  host.kill = () => {
    if (!host.exit) child.kill("SIGKILL");
  };
  // Ends the host and waits until its tray icon has left the tray, so that
  // the next host's icon is not mistaken for it.
  host.stop = async () => {
    host.kill();
    await host.exited;
    await waitFor(async () => !(await trayIcon(desktop)), { what: "the tray icon to leave" });
  };
  return host;
}

// The pids of the host's web processes that still run.
export async function webProcesses(host) {
  const { stdout } = await run("ps", ["-o", "pid=,stat=,args=", "--ppid", String(host.child.pid)]).catch((failure) => failure);
  return stdout
    .split("\n")
    .map((line) => line.trim().split(/\s+/))
    .filter(([, stat, command]) => command?.endsWith("WebKitWebProcess") && !stat.startsWith("Z"))
    .map(([pid]) => Number(pid));
}

// Marks the page (`window.oldPage`), kills its web process and waits for a
// new one; gives its pid.
export async function killWebProcess(host) {
  await host.evaluate("window.oldPage = true; return true");
  const [old] = await webProcesses(host);
  if (!old) throw new Error("no web process runs");
  process.kill(old, "SIGKILL");
  let next;
  await waitFor(async () => (next = (await webProcesses(host)).find((pid) => pid !== old)), { what: "a new web process" });
  return next;
}
