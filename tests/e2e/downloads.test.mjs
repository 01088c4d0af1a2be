// The download road on the real host: the engine in the page, the mock
// service as the host's proxy, and the media bodies going from the network
// to the files on the host, never through the page.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { createReadStream, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startDesktop, startHost, waitFor } from "./desktop.mjs";
import { installWrappers, signInForDownloads } from "./page_bundles.mjs";
import { watchResidentMemory } from "../../bench/processes.mjs";
import { generatedBytesSha256 } from "../../tools/mock-service/generated-bytes.mjs";
import { startMockService } from "../../tools/mock-service/mock-service.mjs";

const MiB = 1024 * 1024;
// Big enough that a page holding the body would show in its memory, and
// past what a signed 32-bit count of bytes holds.
const BIG = 2048 * MiB + 1;
const MEMORY_BOUND_KIB = 64 * 1024;

let desktop;
let service;
let host;
let folder;

const page = (body) => host.evaluate(body);
const sha256 = (path) =>
  new Promise((resolve, reject) => {
    const hash = createHash("sha256");
    createReadStream(path).on("data", (chunk) => hash.update(chunk)).on("end", () => resolve(hash.digest("hex"))).on("error", reject);
  });
const settledIds = (kind) => service.callsOf(kind).map((call) => Number(call.params.assetId));
const failures = () => page("return window.downloads.failures");

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "tessaloom-downloads-"));
  service = await startMockService({ port: 0 });
  desktop = await startDesktop();
  host = startHost(desktop, { env: { HTTP_PROXY: service.url, NO_PROXY: "", ALL_PROXY: "" } });
  await waitFor(() => page("return document.readyState === 'complete' && !!window.__TESSALOOM_INTERNALS__"), {
    what: "the page",
  });
  await signInForDownloads(host, { folder, folderPath: "{{ projectName }}" });
  await installWrappers(host);
  await page("window.downloads.start(); return true");
  // Only assets added after the registration wait for this installation.
  await waitFor(() => service.callsOf("assets").length > 0, { what: "the first poll" });
});

after(async () => {
  host?.kill();
  await service?.close();
  await desktop?.close();
  rmSync(folder, { recursive: true, force: true });
});

// Adds the assets, polls and waits until each is accepted or declined.
async function download(assetFields) {
  const added = assetFields.map((fields) => service.addAsset({ media: "mp4", projectId: 12, ...fields }));
  const ids = added.map((asset) => asset.id);
  await page("await window.downloads.poll(); return true");
  await waitFor(() => ids.every((id) => settledIds("accept").includes(id) || settledIds("decline").includes(id)), {
    ms: 120_000,
    what: "the assets to be settled",
  });
  return added;
}

const projectFolder = () => join(folder, "Messe Wels");

test("writes each body whole under its own name while neither the page nor the host holds it", async () => {
  const memory = watchResidentMemory(host.child.pid, 20);
  // The same date gives the same name: the second is numbered.
  const date = "2026-03-14T09:26:53.589Z";
  const assetFields = [
    { size: BIG, seed: "big", date },
    { size: 3 * MiB + 1, seed: "small", date },
  ];
  try {
    await download(assetFields);
  } finally {
    await memory.stop();
  }
  const { first: before, highest } = memory;
  assert.deepEqual(await failures(), []);
  assert.deepEqual(settledIds("decline"), []);
  const names = readdirSync(projectFolder()).sort();
  assert.deepEqual(names, ["VIDEO_2026-03-14_10-26-53_5890_MM (2).mp4", "VIDEO_2026-03-14_10-26-53_5890_MM.mp4"]);
  const digests = await Promise.all(names.map((name) => sha256(join(projectFolder(), name))));
  const expected = await Promise.all(assetFields.map(({ seed, size }) => generatedBytesSha256(seed, size)));
  assert.deepEqual(digests.sort(), expected.sort());
  assert.ok(highest.host - before.host <= MEMORY_BOUND_KIB, `the host grew by ${highest.host - before.host} KiB`);
  assert.ok(highest.web - before.web <= MEMORY_BOUND_KIB, `the web view grew by ${highest.web - before.web} KiB`);
});

test("a body that breaks off leaves no file, and the asset is declined", async () => {
  const before = readdirSync(folder, { recursive: true }).sort();
  service.setFault({ kind: "truncate", path: "/asset/*/media", times: 1 });
  const [asset] = await download([{ size: 16 * MiB, seed: "broken", date: "2026-03-15T08:00:00.000Z" }]);
  assert.deepEqual(settledIds("decline"), [asset.id]);
  assert.deepEqual(settledIds("accept").filter((id) => id === asset.id), []);
  // Not even a hidden temporary is left.
  assert.deepEqual(readdirSync(folder, { recursive: true }).sort(), before);
  const [failure] = (await failures()).slice(-1);
  assert.match(failure, /^failed to write bytes to file at path: .*VIDEO_2026-03-15_09-00-00_0000_MM\.mp4 with error: error reading the body of http:\/\/localhost:4000\/asset\/\d+\/media\?w=1920: /);
});

test("a refused path is refused before a byte of the body is taken", async () => {
  const { accessToken } = await service.demoTokens();
  const size = 8 * MiB;
  const { id } = service.addAsset({ size, seed: "refused" });
  const target = join(folder, "kept.mp4");
  const outcome = await page(`
    const { fs, http } = window.hostWrappers;
    const response = await http.fetch("http://localhost:4000/asset/${id}/media?w=1920", {
      headers: { Authorization: "Bearer ${accessToken}" },
    });
    const body = http.takeHostBody(response.body);
    const refused = await fs.writeFile(${JSON.stringify(`${folder}/../escaped.mp4`)}, body, { createNew: true }).then(() => "written", String);
    await fs.writeFile(${JSON.stringify(target)}, http.takeHostBody(response.body) ?? "not the host's any more", { createNew: true });
    return refused;`);
  assert.match(outcome, /cannot traverse directory/);
  assert.equal(await sha256(target), await generatedBytesSha256("refused", size));
  rmSync(target);
});
