// The road of a user through the real host against the local service: sign
// in, choose the download folder, get the waiting files, open a file's folder,
// change the file-name pattern, log out. Run by road.test.mjs, and by
// road_watch.mjs for a newcomer, who gets screenshots of the way.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, statSync } from "node:fs";
import { join, normalize, relative } from "node:path";
import { promisify } from "node:util";
import { MEDIA } from "../../tools/mock-service/seed.mjs";
import { activeWindowId, appClass, sleep, visibleClassWindowIds, waitFor } from "./desktop.mjs";
import { startRoad } from "./road_desktop.mjs";

const run = promisify(execFile);

// Where the default templates put the demo assets below the download folder:
// the project's folder (backslashes as slashes, "\Tessaloom" when it has
// none), then type, Vienna time of the asset's date and the uploader's
// initials, with the original extension. Listed latest asset first.
export const DEMO_FILES = [
  { assetId: 1004, path: "Tessaloom/FILE_2025-07-03_10-45-00_0000_DD.pdf", media: "pdf" },
  { assetId: 1003, path: "Brandl/Messe Wels/VIDEO_2025-07-02_16-03-11_0000_LB.mp4", media: "mp4" },
  { assetId: 1002, path: "Hofer/Umbau Linz/IMAGE_2025-06-28_12-16-02_4500_MM.JPG", media: "jpeg" },
  { assetId: 1001, path: "Hofer/Umbau Linz/IMAGE_2025-06-28_12-15-30_1230_MM.jpg", media: "jpeg" },
  { assetId: 1005, path: "Tessaloom/IMAGE_2025-01-06_00-30-00_0070_LB.jpeg", media: "jpeg" },
];

const fileName = (path) => path.slice(path.lastIndexOf("/") + 1);

// Every file below `folder`, as paths relative to it.
function filesBelow(folder) {
  const found = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir)) {
      const path = join(dir, entry);
      if (statSync(path).isDirectory()) walk(path);
      else found.push(relative(folder, path));
    }
  };
  walk(folder);
  return found.sort();
}

export const storeText = (desktop, file) => readFileSync(join(desktop.env.XDG_CONFIG_HOME, appClass, file), "utf8");

export async function credentialStored(desktop) {
  try {
    const { stdout, stderr } = await run("secret-tool", ["search", "--all", "target_name", "authState.tessaloom"], {
      env: desktop.env,
    });
    return /target_name/.test(stdout + stderr);
  } catch {
    return false; // nothing found
  }
}

// Picks `folder` in the folder dialog that a click on "Ordner wählen..." opens,
// typing its path. While the dialog has the focus the window stays shown. A
// path that a busy display garbled is cancelled and typed again.
export async function pickFolder(desktop, app, folder) {
  const dialogs = async (before) => (await visibleClassWindowIds(desktop, appClass)).filter((id) => !before.has(id));
  for (let attempt = 1; ; attempt++) {
    const before = new Set(await visibleClassWindowIds(desktop, appClass));
    await app.click("Ordner wählen...");
    const [dialog] = await waitFor(async () => (await dialogs(before)).length && dialogs(before), {
      ms: 30000,
      what: "the folder dialog",
    });
    await desktop.x("xdotool", "windowactivate", "--sync", dialog);
    await waitFor(async () => (await activeWindowId(desktop)) === dialog, { what: "the dialog's focus" });
    await sleep(500);
    assert.ok(await app.isShown(), "the window stays shown while the folder dialog has the focus");
    await app.key("ctrl+l");
    await sleep(300);
    await app.type(folder);
    await sleep(300);
    await app.key("Return");
    const picked = await app.waitForText(folder, 10000).then(
      () => true,
      () => false,
    );
    if (picked) return;
    if (attempt === 3) throw new Error(`the folder dialog did not answer ${folder}`);
    if ((await dialogs(before)).includes(dialog)) {
      await desktop.x("xdotool", "windowactivate", "--sync", dialog, "key", "Escape");
    }
    await waitFor(async () => (await dialogs(before)).length === 0, { what: "the dialog to close" });
  }
}

// Walks the road; `shots`, when given, is a folder that gets a screenshot of
// each screen on the way; `binary` and `env` start the host (see startRoad).
export async function walkRoad(desktop, { shots, binary, env } = {}) {
  if (shots) mkdirSync(shots, { recursive: true });
  const road = await startRoad(desktop, { binary, env });
  const shoot = async (app, name) => {
    if (shots) await app.screenshot(join(shots, name));
  };
  const { app, service } = road;
  try {
    // 1. The tray icon shows the login screen; a wrong password is refused.
    await app.show();
    await app.waitForText("Gib Benutzername (E-Mail) und Passwort ein");
    await shoot(app, "login.png");
    await app.fill("E-Mail", service.demoAccount.email);
    await app.fill("Passwort", "falsch");
    await app.click("Submit");
    await app.waitForText("Benutzername oder Passwort ist falsch.");
    await app.fill("Passwort", service.demoAccount.password);
    await app.key("Return");

    // 2. The first steps: the folder through the real dialog, default patterns.
    await app.waitForText("Fast geschafft!");
    const downloads = join(desktop.home, "Meine Downloads");
    mkdirSync(downloads);
    await pickFolder(desktop, app, downloads);
    await shoot(app, "first-steps.png");
    await app.click("Weiter");

    // 3. The home card; one poll brings every demo asset, accepted once each.
    await waitFor(() => filesBelow(downloads).length === DEMO_FILES.length && service.callsOf("accept").length === DEMO_FILES.length, {
      ms: 30000,
      what: "the demo files",
    });
    assert.deepEqual(filesBelow(downloads), DEMO_FILES.map((file) => file.path).sort());
    for (const file of DEMO_FILES) assert.deepEqual(readFileSync(join(downloads, file.path)), MEDIA[file.media].bytes);
    assert.deepEqual(
      service.callsOf("accept").map((call) => Number(call.params.assetId)).sort(),
      DEMO_FILES.map((file) => file.assetId).sort(),
    );
    assert.deepEqual(service.callsOf("decline"), []);
    await waitFor(async () => (await app.text()).includes(fileName(DEMO_FILES.at(-1).path)), { what: "the list" });
    const text = await app.text();
    const positions = DEMO_FILES.map((file) => text.indexOf(fileName(file.path)));
    assert.deepEqual([...positions].sort((a, b) => a - b), positions, "the list shows the latest asset first");
    await shoot(app, "home.png");

    // 4. A record's folder button opens its folder with the default handler.
    await app.click("Ordner öffnen");
    await waitFor(() => road.openedFolders().length, { ms: 30000, what: "the folder handler" });
    for (const opened of road.openedFolders()) assert.equal(normalize(opened), join(downloads, "Tessaloom"));

    // 5. The file-name pattern without the initials and with free text; a
    //    new asset lands under the new name.
    await app.click("Einstellungen");
    await app.waitForText("Passe deine Einstellungen an");
    await app.click("Benutzer Initialen entfernen");
    await app.click("Dateiname bearbeiten");
    await app.fill("Ordnername", "Kunde");
    await app.key("Return");
    await app.waitForText("Kunde\n");
    await shoot(app, "settings.png");
    await app.click("Fertig");
    await app.click("Speichern");
    await app.waitForText(fileName(DEMO_FILES[0].path));
    const added = await fetch(`${service.url}/__control/assets`, {
      method: "POST",
      body: JSON.stringify({ id: 2001, media: "jpeg", fileName: "Neu.jpg", date: "2025-08-01T06:00:00.000Z", projectId: 12 }),
    });
    assert.equal(added.status, 201);
    const renamed = "Brandl/Messe Wels/IMAGE_2025-08-01_08-00-00_0000_Kunde.jpg";
    await waitFor(() => filesBelow(downloads).includes(renamed), { ms: 30000, what: "the new asset under the new name" });
    assert.deepEqual(readFileSync(join(downloads, renamed)), MEDIA.jpeg.bytes);
    // The file is there before its download has ended: then the list shows
    // it and the banner of running downloads goes.
    await waitFor(
      async () => {
        const text = await app.text();
        return text.includes(fileName(renamed)) && !text.includes("gerade gedownloaded");
      },
      { what: "the list with the new file and no download running" },
    );

    // 6. Logout through the confirmation, which leaves the window's height.
    assert.ok(await credentialStored(desktop), "the tokens are in the keyring while signed in");
    await sleep(500);
    const height = (await app.size()).height;
    await app.click("Ausloggen");
    await app.waitForText("Bist du sicher?");
    await sleep(700);
    assert.equal((await app.size()).height, height, "the confirmation leaves the window's height");
    await shoot(app, "logout.png");
    await app.click("Ausloggen", { within: "[role=alertdialog]" });
    await app.waitForText("Gib Benutzername (E-Mail) und Passwort ein");
    assert.equal(storeText(desktop, "settings.json"), '{\n  "firstSteps": true\n}');
    for (const file of ["device-id.json", "desktop-id.json", "files.json"]) assert.equal(storeText(desktop, file), "{}");
    assert.equal(await credentialStored(desktop), false, "the tokens are gone from the keyring");

    // 7. Signing in again starts with the first steps under a new
    //    registration, which has taken and declined nothing yet.
    const registrations = service.callsOf("registration").length;
    await app.fill("E-Mail", service.demoAccount.email);
    await app.fill("Passwort", service.demoAccount.password);
    await app.key("Return");
    await app.waitForText("Fast geschafft!");
    await sleep(2000);
    assert.equal(await app.text().then((text) => text.includes("Fast geschafft!")), true);
    assert.deepEqual(service.callsOf("decline"), []);
    assert.equal(service.callsOf("registration").length, registrations);
  } catch (error) {
    // What the window showed when the road broke off.
    const shown = await app.isShown();
    const text = await app
      .text()
      .then(async (text) => `${text}\ninputs: ${JSON.stringify(await road.host.evaluate("return [...document.querySelectorAll('input')].map((i) => i.value)"))}`)
      .catch(() => "(no page)");
    if (shots && shown) await app.screenshot(join(shots, "failure.png"), { asShown: true }).catch(() => {});
    const active = await activeWindowId(desktop);
    const focused = active ? await desktop.x("xprop", "-id", active, "WM_NAME", "WM_CLASS").catch(() => "") : "none";
    error.message += `\nThe window was ${shown ? "shown" : "hidden"}; the focus: ${focused}; its page said:\n${text}`;
    throw error;
  } finally {
    await road.close();
  }
}
