// One asset, one file, across pages and runs: the file saved for an asset is
// known to the next page after the web process ends and to the next start of
// the host, while the service still offers the asset because it never heard
// the accept.

import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { killWebProcess, startDesktop, startHost, waitFor } from "./desktop.mjs";
import { signInForDownloads } from "./page_bundles.mjs";
import { startMockService } from "../../tools/mock-service/mock-service.mjs";

// A desktop of its own (its home with the data folders and its keyring,
// kept from one start of the host to the next), a download folder and the
// mock service as the host's proxy.
async function installation(t) {
  const desktop = await startDesktop();
  const folder = mkdtempSync(join(tmpdir(), "tessaloom-saved-files-"));
  const service = await startMockService({ port: 0 });
  t.after(async () => {
    await service.close();
    await desktop.close();
    rmSync(folder, { recursive: true, force: true });
  });
  const history = join(desktop.env.XDG_CONFIG_HOME, "com.tessaloom-desktop.app", "files.json");
  return {
    folder,
    service,
    start: () => startHost(desktop, { env: { HTTP_PROXY: service.url, NO_PROXY: "", ALL_PROXY: "" } }),
    // The files below the download folder.
    files: () => readdirSync(folder, { recursive: true, withFileTypes: true }).filter((entry) => entry.isFile()).map((entry) => entry.name),
    // Whether the stored history holds a record of the asset.
    recorded: (asset) => existsSync(history) && String(asset.id) in JSON.parse(readFileSync(history, "utf8")),
  };
}

// Signs in through the page of the host and has the engine of the test
// bundle download one new asset, with `fault` set on the service first.
async function downloadOne(host, { folder, service }, fault) {
  await host.pageReady();
  await signInForDownloads(host, { folder, folderPath: "{{ projectName }}" });
  await host.evaluate("window.downloads.start(); return true");
  // Only assets added after the registration wait for this installation.
  await waitFor(() => service.callsOf("assets").length > 0, { what: "the first poll" });
  fault();
  const asset = service.addAsset({ media: "mp4", projectId: 12, size: 256 * 1024, seed: "saved once" });
  await host.evaluate("await window.downloads.poll(); return true");
  return asset;
}

test("a web process ended while the asset's accept is held: the new page finds the file and only accepts the asset", async (t) => {
  const at = await installation(t);
  const { service } = at;
  const host = at.start();
  try {
    let held;
    const asset = await downloadOne(host, at, () => {
      held = service.setFault({ kind: "hold", path: "/desktop-app/*/assets/*/accept" });
    });
    await waitFor(() => service.callsOf("accept").length === 1, { ms: 60_000, what: "the accept, held at the service" });
    await killWebProcess(host);
    await host.pageReady("the new page");
    // The new page is the app itself: signed in, it polls and finds the
    // asset still waiting.
    await waitFor(() => service.callsOf("accept").length === 2, { ms: 60_000, what: "the new page's accept" });
    service.clearFaults(held);
    await waitFor(() => at.recorded(asset), { what: "the asset recorded by the new page" });
    assert.equal(at.files().length, 1, `one file: ${at.files()}`);
    assert.equal(service.callsOf("media").length, 1);
    assert.deepEqual(service.callsOf("decline"), []);
  } finally {
    await host.stop();
  }
});

test("a host started again while accept and decline are lost: one file after several starts", async (t) => {
  const at = await installation(t);
  const { service } = at;
  let host = at.start();
  try {
    await downloadOne(host, at, () => {
      service.setFault({ kind: "drop", path: "/desktop-app/*/assets/*/accept" });
      service.setFault({ kind: "drop", path: "/desktop-app/*/assets/*/decline" });
    });
    await waitFor(() => service.callsOf("decline").length === 1, { ms: 60_000, what: "the decline, lost" });
    for (let start = 2; start <= 3; start++) {
      await host.stop();
      host = at.start();
      // The page is the app itself: signed in, it polls at once and is
      // offered the asset again.
      await waitFor(() => service.callsOf("decline").length >= start, { ms: 60_000, what: `the decline after start ${start}` });
    }
    assert.equal(at.files().length, 1, `one file: ${at.files()}`);
    assert.equal(service.callsOf("media").length, 1);
  } finally {
    await host.stop();
  }
});
