// The home card's list of a long history, reached with the keyboard alone in
// the real host: from the first card's folder button, Page Down, the arrow
// keys, Home and End scroll the list from end to end with the focus kept in
// the card, and Tab and Shift+Tab go on to the neighbouring cards. Saves a
// screenshot of the list scrolled to its end into TESSALOOM_SCREENSHOT_DIR
// when that is set.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appClass, startDesktop, waitFor } from "./desktop.mjs";
import { DEMO_FILES } from "./road.mjs";
import { startRoad } from "./road_desktop.mjs";

// Many more cards than the list's view holds or makes around it.
const ADDED_FILES = 40;

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(async () => {
  await desktop?.close();
});

// The list's scroll position, its end, and the card that holds the focus:
// its place in the list (`data-index`) and whether it lies in the list's
// view; or, when the focus is outside the list, the focused element's tag.
const LIST_STATE = `const list = window.__list;
  const card = document.activeElement?.closest("[data-index]");
  if (!card || !list.contains(card)) return { top: list.scrollTop, end: list.scrollHeight - list.clientHeight, focus: document.activeElement?.tagName };
  const view = list.getBoundingClientRect(), box = card.getBoundingClientRect();
  return { top: list.scrollTop, end: list.scrollHeight - list.clientHeight, focus: Number(card.dataset.index), inView: box.top >= view.top && box.bottom <= view.bottom };`;

test("Page Down, the arrow keys, Home and End scroll a long list to its ends; the focused card stays and Tab goes on in order", async () => {
  const downloads = join(desktop.home, "Downloads");
  mkdirSync(downloads);
  const storeFolder = join(desktop.env.XDG_CONFIG_HOME, appClass);
  mkdirSync(storeFolder, { recursive: true });
  writeFileSync(
    join(storeFolder, "settings.json"),
    JSON.stringify({
      firstSteps: false,
      directory: downloads,
      folderPath: "{{ pFolder }}",
      fileNamePattern: "{{ fileType }}_{{ assetDate }}_{{ userInitials }}",
      ignoreOldAssets: false,
    }),
  );

  const road = await startRoad(desktop);
  const { app, host, service } = road;
  for (let minute = 0; minute < ADDED_FILES; minute++) {
    service.addAsset({ media: "jpeg", fileName: `Bild_${minute}.jpg`, date: new Date(Date.UTC(2025, 7, 1, 6, minute)).toISOString() });
  }
  const files = DEMO_FILES.length + ADDED_FILES;
  const listState = () => host.evaluate(LIST_STATE);
  // Presses `key` and answers the list's state once its scroll position
  // holds still (the engine animates a scroll). A key that a busy display
  // lost, seen as a list that did not move, is given once more.
  const press = async (key) => {
    const before = await listState();
    for (let attempt = 1; ; attempt++) {
      await app.key(key);
      const moved = await waitFor(async () => (await listState()).top !== before.top, { ms: 3000, what: `${key} to move the list` }).catch(() => false);
      if (moved || attempt === 2) break;
    }
    let last;
    return waitFor(
      async () => {
        const now = await listState();
        const still = JSON.stringify(now) === JSON.stringify(last);
        last = now;
        return still && now;
      },
      { every: 250, what: `the list to hold still after ${key}` },
    );
  };
  try {
    await app.show();
    await app.waitForText("Gib Benutzername (E-Mail) und Passwort ein");
    await app.fill("E-Mail", service.demoAccount.email);
    await app.fill("Passwort", service.demoAccount.password);
    await app.key("Return");
    await waitFor(async () => service.callsOf("accept").length === files && !(await app.text()).includes("gerade gedownloaded"), {
      ms: 60000,
      what: `all ${files} files in the list`,
    });

    // The focus on the first card's folder button, as a click or Tab puts it.
    const focused = await host.evaluate(`const button = document.querySelector('[data-index="0"] [aria-label="Ordner öffnen"]');
      window.__list = button.closest(".overflow-y-auto");
      button.focus();
      return document.activeElement === button;`);
    assert.ok(focused, "the first card's folder button has the focus");

    let state = await listState();
    assert.equal(state.top, 0);
    for (let page = 1; state.top < state.end; page++) {
      assert.ok(page <= files, "Page Down reaches the end of the list");
      const next = await press("Next");
      assert.ok(next.top > state.top, `Page Down ${page} moves the list on from ${state.top} (focus: ${next.focus})`);
      assert.equal(next.focus, 0, `Page Down ${page} leaves the focus in the first card`);
      state = next;
    }
    for (const [key, moves] of [["Up", -1], ["Up", -1], ["Down", 1], ["Down", 1], ["Home", -1], ["End", 1]]) {
      const next = await press(key);
      assert.ok(Math.sign(next.top - state.top) === moves, `${key} moves the list ${moves > 0 ? "down" : "up"} from ${state.top} (now ${next.top})`);
      assert.equal(next.focus, 0, `${key} leaves the focus in the first card`);
      state = next;
    }
    assert.equal(state.top, state.end, "End scrolls the list to its end");
    if (process.env.TESSALOOM_SCREENSHOT_DIR) {
      mkdirSync(process.env.TESSALOOM_SCREENSHOT_DIR, { recursive: true });
      await app.screenshot(join(process.env.TESSALOOM_SCREENSHOT_DIR, "list-by-keyboard.png"));
    }

    // Tab from the first card goes on to the second, far above the view, and
    // the list shows it; Shift+Tab comes back to the first.
    for (const [key, card] of [["Tab", 1], ["shift+Tab", 0]]) {
      const from = state.focus;
      for (let attempt = 1; state.focus === from && attempt <= 2; attempt++) {
        await app.key(key);
        await waitFor(async () => (state = await listState()).focus !== from, { ms: 3000, what: key }).catch(() => {});
      }
      await waitFor(async () => (state = await listState()).inView, { ms: 3000, what: "the focused card in view" }).catch(() => {});
      assert.equal(state.focus, card, `${key} goes on to card ${card}`);
      assert.ok(state.inView, `the list shows card ${card}, which ${key} focused (scrolled to ${state.top})`);
    }
  } finally {
    await road.close();
  }
});
