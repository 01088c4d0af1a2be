// The real host in a Wayland session: no X display, its tray icon a status
// notifier item (a Wayland session has no X11 tray), its window drawn by
// the compositor as on X11, shown by the panel's click and hidden when
// another window takes the focus.

import { test } from "node:test";
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { sleep, startDesktop, startHost, startWatcher, trayGoneLine, waitFor } from "./desktop.mjs";
import { readPng } from "./window_picture.mjs";

const loginPicture = fileURLToPath(new URL("../../docs/screenshots/login.png", import.meta.url));
// The shell's background, around the card: RGB 148, 163, 184.
const shellColour = [148, 163, 184];

// Where the window's shell lies on the screen: the box around every pixel
// of the shell's own colour.
function shellBox({ pixels, width, height }) {
  let left = width, top = height, right = -1, bottom = -1;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      if (pixels[i] !== shellColour[0] || pixels[i + 1] !== shellColour[1] || pixels[i + 2] !== shellColour[2]) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  return right < 0 ? undefined : { x: left, y: top, width: right - left + 1, height: bottom - top + 1 };
}

// How many 8 by 8 blocks of `box` on the screen differ from the same block
// of `picture` by more than 16 in the mean of some colour channel. Blocks,
// not pixels: the text's edges are smoothed a little differently from one
// display to another.
function differingBlocks(screen, box, picture, size = 8) {
  let differing = 0;
  for (let top = 0; top + size <= box.height; top += size) {
    for (let left = 0; left + size <= box.width; left += size) {
      for (let c = 0; c < 3; c++) {
        let onScreen = 0;
        let inPicture = 0;
        for (let y = top; y < top + size; y++) {
          for (let x = left; x < left + size; x++) {
            onScreen += screen.pixels[((box.y + y) * screen.width + box.x + x) * 3 + c];
            inPicture += picture.pixels[(y * picture.width + x) * 3 + c];
          }
        }
        if (Math.abs(onScreen - inPicture) / (size * size) > 16) {
          differing++;
          break;
        }
      }
    }
  }
  return differing;
}

const pageState = (host) => host.evaluate("return { visible: document.visibilityState === 'visible', focused: document.hasFocus() }");

test("in a Wayland session the panel's click shows the window, focus loss hides it, and the login screen draws", async () => {
  const desktop = await startDesktop({ wayland: true });
  const watcher = await startWatcher(desktop);
  const host = startHost(desktop);
  try {
    await waitFor(() => watcher.items.length === 1, { what: "the item's registration" });
    await host.pageReady();
    assert.deepEqual(await pageState(host), { visible: false, focused: false }, "at start");

    await watcher.command("activate 900 10");
    await waitFor(async () => (await pageState(host)).focused, { what: "the window shown and focused" });

    // The login screen as on X11: the window's content is the picture of the
    // login screen taken there, bar the pointer, which may lie over it. The
    // compositor places the window where it likes, in part below the
    // screen's edge too: the rows on the screen are compared.
    const login = await readPng(loginPicture);
    let seen;
    await waitFor(
      async () => {
        const screen = await readPng(await desktop.screenshot());
        const box = shellBox(screen);
        seen = JSON.stringify(box);
        if (!box || box.width !== login.width || box.height < 150 || box.height > login.height) return false;
        return differingBlocks(screen, box, login) < 40;
      },
      { what: "the login screen drawn" },
    ).catch((error) => {
      throw new Error(`${error.message}; the shell last seen at ${seen}`);
    });

    desktop.startClient();
    await waitFor(async () => !(await pageState(host)).visible, { what: "the hide on focus loss" });

    // The panel goes: nothing else could show the window, so it comes back.
    await watcher.stop();
    await waitFor(async () => (await pageState(host)).visible, { what: "the window once the tray went" });
    await sleep(500);
    assert.equal(host.exit, undefined);
    assert.equal(host.stderr, trayGoneLine);
  } finally {
    host.kill();
    await host.exited;
    await desktop.close();
  }
});
