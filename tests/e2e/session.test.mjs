// A session that the service ends, in the real host: the tokens expire on
// the service (as when it restarts and forgets them), the next poll's
// renewal is refused, and the window shows the login screen with the
// settings kept for the next login. The first list holds a file whose
// content type names the object prototype.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appClass, startDesktop, waitFor } from "./desktop.mjs";
import { credentialStored, DEMO_FILES, storeText } from "./road.mjs";
import { startRoad } from "./road_desktop.mjs";

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(async () => {
  await desktop?.close();
});

const fileName = (path) => path.slice(path.lastIndexOf("/") + 1);

test("a session the service ends shows the login screen; the next login finds the settings and the list", async () => {
  const downloads = join(desktop.home, "Downloads");
  mkdirSync(downloads);
  const settings = {
    firstSteps: false,
    directory: downloads,
    folderPath: "{{ pFolder }}",
    fileNamePattern: "{{ fileType }}_{{ assetDate }}_{{ userInitials }}",
    ignoreOldAssets: false,
  };
  const storeFolder = join(desktop.env.XDG_CONFIG_HOME, appClass);
  mkdirSync(storeFolder, { recursive: true });
  writeFileSync(join(storeFolder, "settings.json"), JSON.stringify(settings, null, 2));

  const road = await startRoad(desktop);
  const { app, service } = road;
  const logIn = async () => {
    if (!(await app.isShown())) await app.show();
    await app.waitForText("Gib Benutzername (E-Mail) und Passwort ein");
    await app.fill("E-Mail", service.demoAccount.email);
    await app.fill("Passwort", service.demoAccount.password);
    await app.key("Return");
  };
  const listShows = (name) => waitFor(async () => (await app.text()).includes(name), { ms: 30000, what: `${name} in the list` });
  // A content type that an object finds on its prototype.
  service.addAsset({ id: 3000, media: "jpeg", fileName: "Odd.jpg", contentType: "__proto__", date: "2025-08-01T06:00:00.000Z" });
  try {
    await app.show();
    await logIn();
    await listShows(fileName(DEMO_FILES.at(-1).path));
    await listShows("FILE_2025-08-01_08-00-00_0000_");
    assert.ok(!(await app.text()).includes("Something went wrong!"));
    assert.ok(await credentialStored(desktop));
    const refreshes = service.callsOf("refresh").length;

    // Every token the service gave is void now: the next poll is refused,
    // and so is its renewal.
    service.expireTokens("all");
    await app.waitForText("Gib Benutzername (E-Mail) und Passwort ein", 30000);
    assert.equal(await credentialStored(desktop), false, "the tokens are gone from the keyring");
    assert.equal(service.callsOf("refresh").length, refreshes + 1);
    assert.deepEqual(JSON.parse(storeText(desktop, "settings.json")), settings);

    // The next login goes to the home card, whose engine downloads again.
    await logIn();
    await app.waitForText("Noch keine Dateien vorhanden");
    assert.ok(!(await app.text()).includes("Fast geschafft!"));
    service.addAsset({ id: 3001, media: "jpeg", fileName: "Nach.jpg", date: "2025-08-02T06:00:00.000Z" });
    await listShows("IMAGE_2025-08-02_08-00-00_0000_");
  } finally {
    await road.close();
  }
});
