import { readFileSync } from "node:fs";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { DEMO_ACCOUNT, startMockService, type MockService } from "../../tools/mock-service/mock-service.mjs";
import { FakeHost } from "../host/testing/fakeHost";
import { createApiClient, type ApiClient } from "../session/apiClient";
import { createTokenMiddleware } from "../session/tokenMiddleware";
import type { Asset } from "../session/serviceRecords";
import type { FileState } from "./downloadEngine";
import { MAX_NAME_NUMBER } from "./writeUnderFreeName";

type EngineModule = typeof import("./downloadEngine");
type Stores = typeof import("./stores");

const PHOTO = readFileSync(new URL("../../tools/mock-service/media/photo.jpg", import.meta.url));
const SETTINGS = {
  directory: "/data",
  folderPath: "{{ pFolder }}",
  fileNamePattern: "{{ fileType }}_{{ assetDate }}_{{ userInitials }}",
  ignoreOldAssets: false,
};
const CUSTOMER = { synchronizationId: 10421, shortName: "Hofer Bau" };
const PROJECT = { synchronizationId: 240117, shortName2: "Umbau Linz", pFolder: "", customer: CUSTOMER };

let service: MockService;
let host: FakeHost;
let engineModule: EngineModule;
let stores: Stores;
let client: ApiClient;
let log: MockInstance<typeof console.log>;
let running: Array<{ stop(): void }>;

beforeAll(async () => {
  service = await startMockService({ port: 0 });
  vi.setConfig({ testTimeout: 15_000 });
});
afterAll(() => service.close());

beforeEach(async () => {
  service.reset();
  host = new FakeHost().install();
  vi.resetModules();
  engineModule = await import("./downloadEngine");
  stores = await import("./stores");
  const fetch = globalThis.fetch;
  client = createApiClient({ baseUrl: service.url, fetch, middleware: createTokenMiddleware({ apiUrl: service.url, fetch }) });
  host.credentials.set("authState", JSON.stringify(await login()));
  service.clearCalls();
  await storeSettings(SETTINGS);
  running = [];
  log = vi.spyOn(console, "log").mockImplementation(() => {});
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
});

afterEach(async () => {
  for (const engine of running) engine.stop();
  // Work under way goes on after a stop: let it end before the next test.
  await quiet();
  vi.useRealTimers();
  vi.restoreAllMocks();
  host.uninstall();
});

async function login(): Promise<{ accessToken: string; refreshToken: string }> {
  const answer = await fetch(`${service.url}/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ username: DEMO_ACCOUNT.email, password: DEMO_ACCOUNT.password }),
  });
  return answer.json();
}

async function storeSettings(settings: Record<string, unknown>): Promise<void> {
  for (const [key, value] of Object.entries(settings)) await stores.setSetting(key, value);
  await stores.saveSettings();
}

function startEngine() {
  const states: FileState[] = [];
  const failures: unknown[] = [];
  const engine = new engineModule.DownloadEngine({
    client,
    onChange: (state) => states.push(state),
    onUnawaitedFailure: (failure) => failures.push(failure),
  });
  engine.start();
  running.push(engine);
  return { engine, states, failures, latest: () => states.at(-1) ?? { files: [], activeDownloads: [] } };
}

// Waits, on the real clock, until the condition holds.
async function until(condition: () => boolean, timeoutMs = 5000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${condition}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

// Waits until neither the host nor the service has seen a call for a while.
async function quiet(): Promise<void> {
  let seen = -1;
  while (seen !== host.calls.length + service.calls.length) {
    seen = host.calls.length + service.calls.length;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const count = (kind: Parameters<MockService["callsOf"]>[0]) => service.callsOf(kind).length;
const lines = () => log.mock.calls.map((call) => call[0]);
const tick = () => vi.advanceTimersByTime(engineModule.POLL_INTERVAL_MS);
const saved = (file: string) => host.stores.get(file)?.saved;

describe("registration", () => {
  it("registers on the first poll, saves both ids and asks for the assets in the same poll", async () => {
    startEngine();
    await until(() => count("assets") === 1);
    const deviceId = saved("device-id.json")?.deviceId;
    const [registration] = service.callsOf("registration");
    const desktopAppId = (registration.answer as { id: string }).id;
    expect(registration.body).toEqual({ deviceId });
    expect(saved("desktop-id.json")).toEqual({ desktopAppId });
    expect(service.calls.slice(0, 2).map((call) => call.kind)).toEqual(["registration", "assets"]);
    expect(service.callsOf("assets")[0]).toMatchObject({ params: { id: desktopAppId }, query: { take: "100", ignoreOldAssets: "false" } });
    await until(() => count("accept") === 5);
  });

  it.each([
    [200, 1],
    [401, 2],
    [500, 1],
  ])("keeps the stored id when its check is answered %i", async (status, times) => {
    const tokens = JSON.parse(host.credentials.get("authState") ?? "");
    const registered = await fetch(`${service.url}/desktop-app`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${tokens.accessToken}` },
      body: JSON.stringify({ deviceId: "device-1" }),
    }).then((answer) => answer.json());
    await stores.setDesktopAppId(registered.id);
    service.clearCalls();
    if (status !== 200) service.setFault({ kind: "status", method: "GET", path: "/desktop-app/*", status, times });

    startEngine();
    await until(() => count("assets") === 1);
    expect(count("registration")).toBe(0);
    expect(service.callsOf("assets")[0].params.id).toBe(registered.id);
    expect(saved("desktop-id.json")).toEqual({ desktopAppId: registered.id });
    await until(() => count("accept") === 5);
  });

  it("registers again under the same device identifier when the registration is unknown", async () => {
    startEngine().engine.stop();
    await until(() => count("accept") === 5);
    const deviceId = saved("device-id.json")?.deviceId;
    const firstId = saved("desktop-id.json")?.desktopAppId;
    service.forgetDesktopApps();
    service.clearCalls();

    startEngine();
    await until(() => count("assets") === 1);
    const [registration] = service.callsOf("registration");
    expect(service.calls.slice(0, 3).map((call) => [call.kind, call.status])).toEqual([
      ["registration-check", 404],
      ["registration", 201],
      ["assets", 200],
    ]);
    expect(registration.body).toEqual({ deviceId });
    expect(saved("desktop-id.json")).toEqual({ desktopAppId: (registration.answer as { id: string }).id });
    expect(saved("desktop-id.json")?.desktopAppId).not.toBe(firstId);
    await until(() => count("accept") === 5);
  });

  it("fails the poll when the service refuses the registration", async () => {
    service.setFault({ kind: "status", method: "POST", path: "/desktop-app", status: 400, body: { message: "deviceId missing" } });
    const { failures } = startEngine();
    await until(() => failures.length === 1);
    expect(failures[0]).toEqual(new Error('{"message":"deviceId missing"}'));
    expect([count("assets"), saved("desktop-id.json")]).toEqual([0, undefined]);
  });
});

describe("polling and the queue", () => {
  it("runs five downloads at most three at a time, records them, then goes idle and polls normally", async () => {
    service.setFault({ kind: "delay", path: "/asset/*/media", ms: 60 });
    const { states, failures, latest } = startEngine();
    await until(() => count("accept") === 5 && lines().includes("Download queue is now idle."));

    expect(Math.max(...states.map((state) => state.activeDownloads.length))).toBe(3);
    expect(latest().activeDownloads).toEqual([]);
    expect(latest().files.map((record) => record.asset.id)).toEqual(expect.arrayContaining([1001, 1002, 1003, 1004, 1005]));
    expect(host.files.get("/data//Hofer/Umbau Linz/IMAGE_2025-06-28_12-15-30_1230_MM.jpg")).toEqual(new Uint8Array(PHOTO));
    expect(host.files.has("/data//Tessaloom/IMAGE_2025-01-06_00-30-00_0070_LB.jpeg")).toBe(true);
    expect(host.files.has("/data//Tessaloom/FILE_2025-07-03_10-45-00_0000_DD.pdf")).toBe(true);
    expect(host.files.has("/data//Brandl/Messe Wels/VIDEO_2025-07-02_16-03-11_0000_LB.mp4")).toBe(true);
    expect(Object.keys(saved("files.json") ?? {}).sort()).toEqual(["1001", "1002", "1003", "1004", "1005"]);
    const record = JSON.parse(String(saved("files.json")?.["1001"]));
    expect(Object.keys(record)).toEqual(["asset", "project", "user", "savedFileName", "savedFolderPath"]);
    expect(record).toMatchObject({ savedFileName: "IMAGE_2025-06-28_12-15-30_1230_MM.jpg", savedFolderPath: "/Hofer/Umbau Linz" });
    // Each file was noted until its record was saved.
    const noteFile = host.stores.get("saved-files.json")?.rid;
    expect(host.commands("plugin:store|set").filter((call) => (call.args as { rid: number }).rid === noteFile)).toHaveLength(5);
    expect(host.storeEntries("saved-files.json")).toEqual({});
    expect(failures).toEqual([]);

    tick();
    await until(() => count("assets") === 2);
    expect(lines()).toEqual([
      "Checking for active downloads...",
      "Download queue is now idle.",
      "Checking for active downloads...",
    ]);
  });

  it("skips a tick while tasks run, and polls again once the queue is idle", async () => {
    service.setFault({ kind: "delay", path: "/asset/*/media", ms: 150 });
    startEngine();
    await until(() => count("media") >= 1);
    const callsBefore = service.calls.length;
    tick();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(lines().at(-1)).toBe("Already fetching downloads, skipping...");
    expect(service.calls.length).toBe(callsBefore);
    await until(() => lines().includes("Download queue is now idle."));
    tick();
    await until(() => count("assets") === 2);
  });

  it("queues nothing for an empty list and keeps polling", async () => {
    await storeSettings({ ignoreOldAssets: true });
    const { states } = startEngine();
    await until(() => count("assets") === 1);
    tick();
    await until(() => count("assets") === 2);
    expect(service.callsOf("assets")[0].query.ignoreOldAssets).toBe("true");
    expect([count("media"), lines().filter((line) => line.startsWith("Already")).length]).toEqual([0, 0]);
    expect(states.every((state) => state.activeDownloads.length === 0)).toBe(true);
  });

  it.each([
    ["a JSON object", { items: [] }],
    ["a JSON text", '"ok"'],
  ])("fails the poll for an asset answer that is %s, and polls again at the next tick", async (_name, body) => {
    service.setFault({ kind: "status", method: "GET", path: "/desktop-app/*/assets", status: 200, body, times: 1 });
    const { failures } = startEngine();
    await until(() => failures.length === 1);
    expect(failures[0]).toEqual(new Error("Failed to get assets: the answer is not a list"));
    tick();
    await until(() => count("accept") === 5 && lines().includes("Download queue is now idle."));
    expect(lines().filter((line) => line.startsWith("Already"))).toEqual([]);
  });

  it("starts with the stored history", async () => {
    const stored = { asset: { id: "old" }, savedFileName: "old.jpg", savedFolderPath: "x" };
    await stores.putDownloadRecord(stored);
    await storeSettings({ ignoreOldAssets: true });
    const { latest } = startEngine();
    await until(() => latest().files.length === 1);
    expect(latest().files).toEqual([stored]);
  });
});

describe("one asset", () => {
  // Only assets added after the registration wait for the app, so each case
  // sees exactly the asset it adds.
  async function runOne(arrange: () => void | Promise<void>, expectedEnd: () => boolean = () => count("decline") + count("accept") === 1) {
    await storeSettings({ ignoreOldAssets: true });
    const run = startEngine();
    await until(() => count("assets") === 1);
    await arrange();
    tick();
    await until(expectedEnd);
    await until(() => run.latest().activeDownloads.length === 0 && lines().includes("Download queue is now idle."));
    return run;
  }

  const fail = (text: string) => () => {
    throw text;
  };

  it.each([
    ["no project", () => service.addAsset({ project: null }), "Invalid project or asset", { media: 0, accepted: 0, written: 0 }],
    ["a project without customer", () => service.addAsset({ project: { ...PROJECT, customer: undefined } }), "Invalid project or asset", { media: 0, accepted: 0, written: 0 }],
    ["an empty file name", () => service.addAsset({ fileName: "" }), "Invalid project or asset", { media: 0, accepted: 0, written: 0 }],
    ["no file-name template", async () => { service.addAsset(); await storeSettings({ fileNamePattern: "" }); }, "Invalid settings", { media: 0, accepted: 0, written: 0 }],
    ["no directory", async () => { service.addAsset(); await storeSettings({ directory: "" }); }, "Invalid settings", { media: 0, accepted: 0, written: 0 }],
    ["an unknown variable", async () => { service.addAsset(); await storeSettings({ folderPath: "{{ nope }}" }); }, "No mapping found for key: nope", { media: 0, accepted: 0, written: 0 }],
    ["a media error", () => { service.addAsset(); service.setFault({ kind: "status", path: "/asset/*/media", status: 500, body: "boom" }); }, "Failed to download asset", { media: 1, accepted: 0, written: 0 }],
    ["media with Content-Length 0", () => { service.addAsset(); service.setFault({ kind: "status", path: "/asset/*/media", status: 200 }); }, "Failed to download asset", { media: 1, accepted: 0, written: 0 }],
    ["a parent-folder component", async () => { service.addAsset({ project: { ...PROJECT, shortName2: ".." } }); await storeSettings({ folderPath: "{{ projectName }}" }); }, "invalid args `path` for command `exists`: cannot traverse directory, rewrite the path without the use of `../`", { media: 1, accepted: 0, written: 0 }],
    ["a refused write", () => { service.addAsset(); host.on("plugin:fs|write_file", fail("failed to open file at path: /data/x with error: Access is denied.")); }, "failed to open file at path: /data/x with error: Access is denied.", { media: 1, accepted: 0, written: 0 }],
    ["a history that cannot be written", () => { service.addAsset(); host.on("plugin:store|delete", fail("store refused")); }, "store refused", { media: 1, accepted: 1, written: 1 }],
  ])("declines an asset with %s", async (_name, arrange, message, expected) => {
    const { failures, latest } = await runOne(arrange, () => count("decline") === 1);
    const failure = failures[0];
    expect(typeof failure === "string" ? failure : (failure as Error).message).toBe(message);
    expect(failures).toHaveLength(1);
    expect({ media: count("media"), accepted: count("accept"), written: host.files.size }).toEqual(expected);
    expect(latest().files).toHaveLength(expected.accepted);
    expect(service.callsOf("decline")[0].params.id).toBe(String(saved("desktop-id.json")?.desktopAppId));
  });

  it("declines after the file was written when accept fails in its transport", async () => {
    const { failures, latest } = await runOne(() => {
      service.addAsset();
      service.setFault({ kind: "drop", path: "/desktop-app/*/assets/*/accept" });
    }, () => count("decline") === 1);
    expect([failures.length, host.files.size, latest().files.length]).toEqual([1, 1, 0]);
  });

  it("records an asset whose accept is refused", async () => {
    const { failures } = await runOne(() => {
      service.addAsset();
      service.setFault({ kind: "status", path: "/desktop-app/*/assets/*/accept", status: 409 });
    });
    expect([failures, count("decline"), Object.keys(saved("files.json") ?? {}).length]).toEqual([[], 0, 1]);
  });

  it.each([
    ["scan.tar.gz", ".gz"],
    ["photo", ".photo"],
    ["clip.MP4", ".MP4"],
  ])("saves %s with the extension %s", async (fileName, extension) => {
    const { latest } = await runOne(() => {
      service.addAsset({ fileName, date: "2025-06-28T10:15:30.123Z", userId: 2 });
    });
    expect(latest().files[0].savedFileName).toBe(`IMAGE_2025-06-28_12-15-30_1230_MM${extension}`);
  });

  it("writes straight into the directory when the folder renders empty", async () => {
    const { latest } = await runOne(async () => {
      service.addAsset({ project: { ...PROJECT, shortName2: "" }, date: "2025-06-28T10:15:30.123Z", userId: 2 });
      await storeSettings({ folderPath: "{{ projectName }}" });
    });
    expect([...host.files.keys()]).toEqual(["/data//IMAGE_2025-06-28_12-15-30_1230_MM.jpg"]);
    expect(latest().files[0].savedFolderPath).toBe("");
  });

  it("writes assets with the same target path under numbered names, each recorded with its own", async () => {
    const date = "2025-06-28T10:15:30.123Z";
    const base = "/data//Hofer/Umbau Linz/IMAGE_2025-06-28_12-15-30_1230_MM";
    host.files.set(`${base}.jpg`, new Uint8Array([1]));
    const { latest, failures } = await runOne(() => {
      for (let i = 0; i < 3; i++) service.addAsset({ date, userId: 2 });
    }, () => count("accept") === 3);
    expect(failures).toEqual([]);
    expect([...host.files.keys()].sort()).toEqual([`${base} (2).jpg`, `${base} (3).jpg`, `${base} (4).jpg`, `${base}.jpg`]);
    expect(host.files.get(`${base}.jpg`)).toEqual(new Uint8Array([1]));
    const names = latest().files.map((record) => record.savedFileName).sort();
    expect(names).toEqual(["IMAGE_2025-06-28_12-15-30_1230_MM (2).jpg", "IMAGE_2025-06-28_12-15-30_1230_MM (3).jpg", "IMAGE_2025-06-28_12-15-30_1230_MM (4).jpg"]);
    const stored = Object.values(saved("files.json") ?? {}).map((text) => JSON.parse(String(text)).savedFileName).sort();
    expect(stored).toEqual(names);
  });

  it("declines an asset whose every numbered name is taken, with the host's refusal of the last", async () => {
    const { failures } = await runOne(() => {
      service.addAsset({ fileName: "scan", date: "2025-06-28T10:15:30.123Z", userId: 2 });
      host.on("plugin:fs|lstat", () => ({ isFile: true, isDirectory: false, isSymlink: false, size: 1 }));
      host.on("plugin:fs|write_file", (_args, options) => {
        throw `failed to open file at path: ${decodeURIComponent(options?.headers?.path ?? "")} with error: File exists (os error 17)`;
      });
    }, () => count("decline") === 1);
    expect(failures).toEqual([
      `failed to open file at path: /data//Hofer/Umbau Linz/IMAGE_2025-06-28_12-15-30_1230_MM (${MAX_NAME_NUMBER}).scan with error: File exists (os error 17)`,
    ]);
    expect(host.commands("plugin:fs|write_file")).toHaveLength(1);
  });

  it("lets only the first failure of a batch through and declines every failed asset", async () => {
    const { failures } = await runOne(async () => {
      for (let i = 0; i < 3; i++) service.addAsset();
      await storeSettings({ fileNamePattern: "" });
    }, () => count("decline") === 3);
    expect(failures).toEqual([new Error("Invalid settings")]);
  });
});

describe("one asset, one file", () => {
  const base = "/data//Hofer/Umbau Linz/IMAGE_2025-06-28_12-15-30_1230_MM";
  const offer = () => service.addAsset({ date: "2025-06-28T10:15:30.123Z", userId: 2 });
  const statuses = (kind: "accept" | "decline") => service.callsOf(kind).map((call) => call.status ?? call.outcome);

  // The asset is offered on the first poll after the registration, then on
  // `polls` more, with the service as `arrange` leaves it.
  async function offerAndPoll(arrange: (asset: Record<string, unknown>) => unknown, polls: number, between: () => void = () => {}) {
    await storeSettings({ ignoreOldAssets: true });
    const run = startEngine();
    await until(() => count("assets") === 1);
    await arrange(offer());
    for (let poll = 0; poll <= polls; poll++) {
      if (poll > 0) between();
      tick();
      await until(() => count("assets") === poll + 2);
      await quiet();
    }
    return run;
  }

  const name = "IMAGE_2025-06-28_12-15-30_1230_MM.jpg";
  // A stored record of the asset that names the file savedFolderPath/savedFileName.
  const recordOf = (asset: Record<string, unknown>, savedFolderPath: string, savedFileName: string) =>
    stores.putDownloadRecord({ asset: asset as unknown as Asset, savedFileName, savedFolderPath });
  const dropSettling = () => {
    service.setFault({ kind: "drop", path: "/desktop-app/*/assets/*/accept" });
    service.setFault({ kind: "drop", path: "/desktop-app/*/assets/*/decline" });
  };

  it.each([
    {
      name: "an accept refused on every poll",
      arrange: () => service.setFault({ kind: "status", path: "/desktop-app/*/assets/*/accept", status: 409 }),
      files: [`${base}.jpg`],
      media: 1,
      accept: [409, 409, 409],
      decline: [],
      recorded: [name],
    },
    {
      name: "an accept answered 500 once",
      arrange: () => service.setFault({ kind: "status", path: "/desktop-app/*/assets/*/accept", status: 500, times: 1 }),
      files: [`${base}.jpg`],
      media: 1,
      accept: [500, 204],
      decline: [],
      recorded: [name],
    },
    {
      name: "an accept and its decline lost in transport on every poll",
      arrange: dropSettling,
      files: [`${base}.jpg`],
      media: 1,
      accept: ["dropped", "dropped", "dropped"],
      decline: ["dropped", "dropped", "dropped"],
      recorded: [],
    },
    {
      name: "the asset twice in one list",
      arrange: (asset: Record<string, unknown>) => service.setFault({ kind: "status", method: "GET", path: "/desktop-app/*/assets", status: 200, body: [asset, asset], times: 1 }),
      files: [`${base}.jpg`],
      media: 1,
      accept: [204, 204],
      decline: [],
      recorded: [name],
    },
    // A record that cannot be read, or whose file cannot be checked, is no
    // saved file: the asset is downloaded as usual.
    {
      name: "a history record that is not JSON",
      arrange: (asset: Record<string, unknown>) => stores.historyStore.set(String(asset.id), "{broken"),
      files: [`${base}.jpg`],
      media: 1,
      accept: [204],
      decline: [],
      recorded: [name],
    },
    {
      name: "a history record outside the folder, whose path the host refuses",
      arrange: (asset: Record<string, unknown>) => recordOf(asset, "../../outside", name),
      files: [`${base}.jpg`],
      media: 1,
      accept: [204],
      decline: [],
      recorded: [name],
    },
    {
      name: "a history record that names a folder",
      arrange: (asset: Record<string, unknown>) => {
        host.folders.add("/data//Hofer/Umbau Linz");
        return recordOf(asset, "/Hofer", "Umbau Linz");
      },
      files: [`${base}.jpg`],
      media: 1,
      accept: [204],
      decline: [],
      recorded: [name],
    },
    // A name with anything at it is taken, a link whose target is gone too,
    // which stays as it was.
    {
      name: "a dangling link at the asset's path",
      arrange: () => host.links.set(`${base}.jpg`, "/data/gone.jpg"),
      files: [`${base} (2).jpg`],
      links: [[`${base}.jpg`, "/data/gone.jpg"]],
      media: 1,
      accept: [204],
      decline: [],
      recorded: ["IMAGE_2025-06-28_12-15-30_1230_MM (2).jpg"],
    },
    {
      name: "a dangling link made at the asset's path just before its write",
      arrange: () =>
        host.on("plugin:fs|write_file", (args, options, previous) => {
          if (decodeURIComponent(options?.headers?.path ?? "") === `${base}.jpg`) host.links.set(`${base}.jpg`, "/data/gone.jpg");
          return previous!(args, options);
        }),
      files: [`${base} (2).jpg`],
      links: [[`${base}.jpg`, "/data/gone.jpg"]],
      media: 1,
      accept: [204],
      decline: [],
      recorded: ["IMAGE_2025-06-28_12-15-30_1230_MM (2).jpg"],
    },
  ])("keeps one file for $name", async ({ arrange, files, links = [], media, accept, decline, recorded }) => {
    const { latest } = await offerAndPoll(arrange, 2);
    expect([...host.files.keys()]).toEqual(files);
    expect([...host.links]).toEqual(links);
    expect([count("media"), statuses("accept"), statuses("decline")]).toEqual([media, accept, decline]);
    expect(latest().files.map((record) => record.savedFileName)).toEqual(recorded);
  });

  // The page's memory ends with its web process, the host's copy of the
  // stores with the host: the next page, or the next start, still finds the
  // file saved for an asset whose accept and decline were both lost.
  it.each([
    ["a new page", () => {}],
    ["a new start of the host", () => host.restart()],
  ])("finds the file saved for an unsettled asset in %s, and only accepts it again", async (_name, restart) => {
    (await offerAndPoll(dropSettling, 0)).engine.stop();
    restart();
    vi.resetModules();
    engineModule = await import("./downloadEngine");
    stores = await import("./stores");
    startEngine();
    await until(() => count("assets") === 3);
    await quiet();
    expect([...host.files.keys()]).toEqual([`${base}.jpg`]);
    expect([count("media"), statuses("accept"), statuses("decline")]).toEqual([1, ["dropped", "dropped"], ["dropped", "dropped"]]);
  });

  it("keeps a file of the user's at the asset's path as it was, and the asset in one numbered file", async () => {
    host.files.set(`${base}.jpg`, new Uint8Array([1]));
    const { latest } = await offerAndPoll(() => service.setFault({ kind: "status", path: "/desktop-app/*/assets/*/accept", status: 409 }), 2);
    expect([...host.files.keys()].sort()).toEqual([`${base} (2).jpg`, `${base}.jpg`]);
    expect(host.files.get(`${base}.jpg`)).toEqual(new Uint8Array([1]));
    expect(count("media")).toBe(1);
    expect(latest().files.map((record) => record.savedFileName)).toEqual(["IMAGE_2025-06-28_12-15-30_1230_MM (2).jpg"]);
  });

  it("downloads the asset again when the file it was saved in is gone", async () => {
    await offerAndPoll(() => service.setFault({ kind: "status", path: "/desktop-app/*/assets/*/accept", status: 409 }), 1, () => host.files.delete(`${base}.jpg`));
    expect([...host.files.keys()]).toEqual([`${base}.jpg`]);
    expect(count("media")).toBe(2);
  });
});

describe("token renewal", () => {
  it("renews expired tokens once for the downloads that run at the same time", async () => {
    const held = service.setFault({ kind: "hold", path: "/asset/*/media" });
    const { failures } = startEngine();
    await until(() => count("media") === 3);
    service.expireTokens("access");
    service.clearFaults(held);
    await until(() => count("accept") === 5);
    expect(service.callsOf("media").filter((call) => call.status === 401)).toHaveLength(3);
    expect([count("refresh"), count("decline"), failures]).toEqual([1, 0, []]);
    expect(JSON.parse(host.credentials.get("authState") ?? "null")).toEqual(service.callsOf("refresh")[0].answer);
  });

  it("survives a refresh that fails once while three downloads wait for it", async () => {
    const held = service.setFault({ kind: "hold", path: "/asset/*/media" });
    const { failures } = startEngine();
    await until(() => count("media") === 3);
    service.expireTokens("access");
    service.setFault({ kind: "status", path: "/auth/refresh", status: 503, times: 1 });
    service.clearFaults(held);
    await until(() => count("accept") + count("decline") === 5);
    expect(service.callsOf("refresh").map((call) => call.status)).toEqual([503, 201]);
    expect([count("decline"), failures]).toEqual([0, []]);
  });
});

describe("leaving the screen", () => {
  it("finishes, accepts and records the downloads under way, and the next engine polls at once", async () => {
    const held = service.setFault({ kind: "hold", path: "/asset/*/media" });
    const first = startEngine();
    await until(() => count("media") >= 1);
    first.engine.stop();
    const statesAtStop = first.states.length;

    const second = startEngine();
    await until(() => count("assets") === 2);
    service.clearFaults(held);
    await until(() => count("accept") >= 5);
    await until(() => Object.keys(saved("files.json") ?? {}).length === 5);
    expect(first.states.length).toBe(statesAtStop);
    // The second engine saw the same assets waiting (not yet accepted): it
    // waits for the first one's tasks, finds their files and only accepts.
    await until(() => second.latest().activeDownloads.length === 0 && count("accept") + count("decline") >= 10);
    expect([host.files.size, count("media"), count("decline")]).toEqual([5, 5, 0]);
    expect(second.latest().files.map((record) => record.asset.id).sort()).toEqual([1001, 1002, 1003, 1004, 1005]);
  });
});

describe("FileState", () => {
  it("publishes a new state only when a list changes", async () => {
    await storeSettings({ ignoreOldAssets: true });
    const { states } = startEngine();
    await until(() => count("assets") === 1);
    tick();
    await until(() => count("assets") === 2);
    // Only the history load changed anything.
    expect(states).toEqual([{ files: [], activeDownloads: [] }]);
  });
});
