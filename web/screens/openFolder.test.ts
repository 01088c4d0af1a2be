import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../host/testing/fakeHost";

let host: FakeHost;
let openFolder: typeof import("./openFolder").openFolder;
beforeEach(async () => {
  host = new FakeHost().install();
  // Fresh store objects: each file is opened again on this host.
  vi.resetModules();
  ({ openFolder } = await import("./openFolder"));
  host.on("plugin:opener|open_path", () => null);
});
afterEach(() => host.uninstall());

describe("openFolder", () => {
  it.each<[string, string | undefined, string | undefined, unknown[]]>([
    ["the folder below the download folder chosen now", "/home/ada/Neu", "Kunde/P1", [{ path: "/home/ada/Neu/Kunde/P1" }]],
    ["nothing for a record without a folder path", "/home/ada", "", []],
    ["nothing without a download folder", undefined, "Kunde", []],
  ])("opens %s", async (_, directory, savedFolderPath, opened) => {
    const { settingsStore } = await import("../downloads/stores");
    await settingsStore.clear();
    if (directory !== undefined) await settingsStore.set("directory", directory);
    await openFolder(savedFolderPath);
    expect(host.commands("plugin:opener|").map((call) => call.args)).toEqual(opened);
  });
});
