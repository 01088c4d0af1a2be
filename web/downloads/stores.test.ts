import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../host/testing/fakeHost";

type Stores = typeof import("./stores");

// Names that every object finds on its prototype.
const PROTOTYPE_NAMES = ["__proto__", "constructor", "toString", "hasOwnProperty"];

let host: FakeHost;
let stores: Stores;
beforeEach(async () => {
  host = new FakeHost().install();
  // Each test gets store objects of its own, with no file opened yet.
  vi.resetModules();
  stores = await import("./stores");
});
afterEach(() => host.uninstall());

const record = (id: string | number, savedFileName = "IMAGE_1.jpg") => ({
  asset: { id, fileName: "a.jpg", project: { shortName2: "P" }, user: { initials: "MM" } },
  project: { shortName2: "P" },
  user: { initials: "MM" },
  savedFileName,
  savedFolderPath: "/P",
});

// The commands an operation sends, as [command, arguments without rid].
async function commandsOf(operation: (stores: Stores) => Promise<unknown>) {
  await operation(stores);
  return host.commands("plugin:store|").map(({ cmd, args }) => {
    const { rid: _rid, ...rest } = args as Record<string, unknown>;
    return Object.keys(rest).length ? [cmd.slice(13), rest] : [cmd.slice(13)];
  });
}

describe("store command sequences", () => {
  const open = (path: string) => ["load", { path, autoSave: false }];
  it.each([
    ["setSetting", (s: Stores) => s.setSetting("directory", "C:\\Data"), [open("settings.json"), ["set", { key: "directory", value: "C:\\Data" }]]],
    ["saveSettings", (s: Stores) => s.saveSettings(), [open("settings.json"), ["save"]]],
    ["loadSettings of an empty store", (s: Stores) => s.loadSettings(), [open("settings.json"), ["keys"]]],
    ["clearSettings", (s: Stores) => s.clearSettings(), [open("settings.json"), ["clear"], ["save"]]],
    ["getOrCreateDeviceId with none stored", (s: Stores) => s.getOrCreateDeviceId(), [open("device-id.json"), ["get", { key: "deviceId" }], ["set", { key: "deviceId", value: expect.any(String) }], ["save"]]],
    ["clearDeviceId", (s: Stores) => s.clearDeviceId(), [open("device-id.json"), ["clear"], ["save"]]],
    ["getDesktopAppId", (s: Stores) => s.getDesktopAppId(), [open("desktop-id.json"), ["get", { key: "desktopAppId" }]]],
    ["setDesktopAppId", (s: Stores) => s.setDesktopAppId(42), [open("desktop-id.json"), ["set", { key: "desktopAppId", value: 42 }], ["save"]]],
    ["clearDesktopAppId", (s: Stores) => s.clearDesktopAppId(), [open("desktop-id.json"), ["clear"], ["save"]]],
    ["putDownloadRecord", (s: Stores) => s.putDownloadRecord(record("a1")), [open("files.json"), ["set", { key: "a1", value: JSON.stringify(record("a1")) }]]],
    ["deleteDownloadRecord", (s: Stores) => s.deleteDownloadRecord("a1"), [open("files.json"), ["delete", { key: "a1" }]]],
    ["saveHistory", (s: Stores) => s.saveHistory(), [open("files.json"), ["save"]]],
    ["loadHistory", (s: Stores) => s.loadHistory(), [open("files.json"), ["values"]]],
    ["clearHistory", (s: Stores) => s.clearHistory(), [open("files.json"), ["clear"], ["save"], open("saved-files.json"), ["clear"], ["save"]]],
    ["noteSavedFile", (s: Stores) => s.noteSavedFile("a1", { savedFileName: "f.jpg", savedFolderPath: "/P" }), [open("saved-files.json"), ["set", { key: "a1", value: { savedFileName: "f.jpg", savedFolderPath: "/P" } }], ["save"]]],
    ["forgetSavedFile", (s: Stores) => s.forgetSavedFile("a1"), [open("saved-files.json"), ["delete", { key: "a1" }]]],
    ["findSavedFile with nothing stored", (s: Stores) => s.findSavedFile("a1"), [open("saved-files.json"), ["get", { key: "a1" }], open("files.json"), ["get", { key: "a1" }]]],
  ])("%s", async (_name, operation, expected) => {
    expect(await commandsOf(operation)).toEqual(expected);
  });

  it("reads every setting after the key list", async () => {
    await stores.setSetting("directory", "/data");
    await stores.setSetting("firstSteps", false);
    host.calls.length = 0;
    expect(await commandsOf((s) => s.loadSettings())).toEqual([["keys"], ["get", { key: "directory" }], ["get", { key: "firstSteps" }]]);
  });
});

describe("opening a store file", () => {
  it("sends one open for operations issued while it is pending", async () => {
    await Promise.all([stores.getDesktopAppId(), stores.setDesktopAppId("x"), stores.getDesktopAppId()]);
    expect(host.commands("plugin:store|load")).toHaveLength(1);
  });

  it("remembers a failed open and fails every later operation with it", async () => {
    host.on("plugin:store|load", (args, options, previous) => {
      if ((args as { path: string }).path === "desktop-id.json") throw "store.load not allowed";
      return previous?.(args, options);
    });
    await expect(stores.getDesktopAppId()).rejects.toBe("store.load not allowed");
    await expect(stores.setDesktopAppId("x")).rejects.toBe("store.load not allowed");
    expect(host.commands("plugin:store|")).toHaveLength(1);
    // Other files open on their own.
    await stores.saveSettings();
    expect(host.commands("plugin:store|").map((call) => call.cmd)).toEqual(["plugin:store|load", "plugin:store|load", "plugin:store|save"]);
  });
});

describe("loadSettings", () => {
  const parts = [{ type: "custom", params: { value: "x" } }];

  it.each([
    ["the parts decoded", { fileNameParts: JSON.stringify(parts), folderPathParts: "[[]]" }, { fileNameParts: parts, folderPathParts: [[]] }],
    ["empty parts as absent", { folderPathParts: "", fileNameParts: null }, { folderPathParts: undefined, fileNameParts: undefined }],
    ["other keys exactly as stored", { directory: "C:\\Data", ignoreOldAssets: true, firstSteps: false, extra: { a: 1 } }, { directory: "C:\\Data", ignoreOldAssets: true, firstSteps: false, extra: { a: 1 } }],
    ["an empty store as empty settings", {}, {}],
  ])("gives %s", async (_name, stored, expected) => {
    for (const [key, value] of Object.entries(stored)) await stores.setSetting(key, value);
    expect(await stores.loadSettings()).toEqual(expected);
  });

  // A key of the file is data: it must not reach the record's prototype.
  it.each(PROTOTYPE_NAMES)("gives a stored key %s as a setting of its own", async (key) => {
    await stores.setSetting(key, { firstSteps: true, directory: "/elsewhere" });
    await stores.setSetting("directory", "/d");
    const settings = await stores.loadSettings();
    expect(Object.getPrototypeOf(settings)).toBe(Object.prototype);
    expect(Object.entries(settings)).toEqual([[key, { firstSteps: true, directory: "/elsewhere" }], ["directory", "/d"]]);
    expect(settings.firstSteps).toBeUndefined();
  });

  it("fails on parts that are not JSON", async () => {
    await stores.setSetting("fileNameParts", "[broken");
    await expect(stores.loadSettings()).rejects.toBeInstanceOf(SyntaxError);
  });
});

describe("device identifier", () => {
  it.each([
    ["nothing", undefined],
    ["an empty text", ""],
    ["a number", 7],
  ])("is made anew, stored and saved when %s is stored", async (_name, stored) => {
    if (stored !== undefined) await stores.deviceIdStore.set("deviceId", stored);
    const deviceId = await stores.getOrCreateDeviceId();
    expect(deviceId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(host.stores.get("device-id.json")?.saved).toEqual({ deviceId });
    expect(await stores.getOrCreateDeviceId()).toBe(deviceId);
  });

  it("differs between installations", async () => {
    const first = await stores.getOrCreateDeviceId();
    await stores.clearDeviceId();
    expect(await stores.getOrCreateDeviceId()).not.toBe(first);
  });
});

describe("download history", () => {
  it("keys a record by its asset id as text, also when the id is a number", async () => {
    await stores.putDownloadRecord(record(4711));
    await stores.deleteDownloadRecord(4711);
    await stores.putDownloadRecord(record(4711, "second.jpg"));
    await stores.saveHistory();
    expect(Object.keys(host.stores.get("files.json")?.saved ?? {})).toEqual(["4711"]);
  });

  it("writes the members in order and leaves out absent ones", async () => {
    await stores.putDownloadRecord({ asset: { id: "a" }, project: undefined, user: null, savedFileName: "f.jpg", savedFolderPath: "" });
    expect(host.storeEntries("files.json")).toEqual({ a: '{"asset":{"id":"a"},"user":null,"savedFileName":"f.jpg","savedFolderPath":""}' });
  });

  it("keeps the first record listed per asset id", async () => {
    const file = await import("../host/store");
    const raw = new file.StoreFile("files.json");
    await raw.set("1", JSON.stringify(record(1, "first.jpg")));
    await raw.set("x", JSON.stringify(record("1", "second.jpg")));
    await raw.set("2", JSON.stringify(record(2, "other.jpg")));
    expect((await stores.loadHistory()).map((r) => r.savedFileName)).toEqual(["first.jpg", "other.jpg"]);
  });

  it.each(PROTOTYPE_NAMES)("keeps a record whose asset id is %s under that key", async (id) => {
    await stores.putDownloadRecord(record(id));
    await stores.putDownloadRecord(record(7));
    expect(await stores.deleteDownloadRecord(id)).toBe(true);
    await stores.putDownloadRecord(record(id, "again.jpg"));
    expect((await stores.loadHistory()).map((r) => [r.asset.id, r.savedFileName])).toEqual([[7, "IMAGE_1.jpg"], [id, "again.jpg"]]);
  });

  it.each([
    ["a value that is not JSON", "{broken", SyntaxError],
    ["a record without asset", '{"savedFileName":"x"}', Error],
    ["JSON null", "null", Error],
  ])("fails as a whole on %s", async (_name, value, failure) => {
    await stores.historyStore.set("1", JSON.stringify(record(1)));
    await stores.historyStore.set("2", value);
    await expect(stores.loadHistory()).rejects.toBeInstanceOf(failure);
  });
});

describe("findSavedFile", () => {
  const noted = { savedFileName: "noted.jpg", savedFolderPath: "/N" };
  const recorded = { savedFileName: "IMAGE_1.jpg", savedFolderPath: "/P" };
  it.each([
    ["the noted file before the record's", noted, JSON.stringify(record(1)), noted],
    ["the record's file without a note", undefined, JSON.stringify(record(1)), recorded],
    ["the record's file past a note that names none", "noted.jpg", JSON.stringify(record(1)), recorded],
    ["nothing for a record that is not JSON", undefined, "{broken", undefined],
    ["nothing for a record that names no file", undefined, '{"asset":{"id":1},"savedFileName":7}', undefined],
    ["nothing for a note without its folder and a record that is JSON null", { savedFileName: "x.jpg" }, "null", undefined],
  ])("gives %s", async (_name, note, text, expected) => {
    if (note !== undefined) await stores.savedFilesStore.set("1", note);
    await stores.historyStore.set("1", text);
    expect(await stores.findSavedFile(1)).toEqual(expected);
  });

  it("forgets the noted files with the history", async () => {
    await stores.noteSavedFile(1, noted);
    await stores.clearHistory();
    expect(host.stores.get("saved-files.json")?.saved).toEqual({});
    expect(await stores.findSavedFile(1)).toBeUndefined();
  });
});
