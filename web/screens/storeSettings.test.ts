import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../host/testing/fakeHost";
import type { Settings } from "../downloads/stores";

let host: FakeHost;
let storeSettings: typeof import("./storeSettings").storeSettings;
beforeEach(async () => {
  host = new FakeHost().install();
  // Fresh store objects: each file is opened again on this host.
  vi.resetModules();
  ({ storeSettings } = await import("./storeSettings"));
});
afterEach(() => host.uninstall());

const setCalls = () =>
  host.commands("plugin:store|").filter((call) => ["plugin:store|set", "plugin:store|save"].includes(call.cmd)).map((call) => {
    const { key, value } = call.args as Record<string, unknown>;
    return call.cmd === "plugin:store|save" ? "save" : [key, value];
  });

const custom = (value: string) => ({ type: "custom" as const, params: { value } });

describe("storeSettings", () => {
  it("sets the seven keys in order, the lists as compact JSON, then saves once", async () => {
    const state: Settings = {
      firstSteps: true,
      directory: "/home/ada/Bilder",
      folderPath: "Kunde",
      folderPathParts: [[custom("Kunde")]],
      fileNamePattern: "x",
      fileNameParts: [custom("x")],
      ignoreOldAssets: true,
    };
    const saved = await storeSettings(state);
    expect(setCalls()).toEqual([
      ["firstSteps", false],
      ["fileNamePattern", "x"],
      ["fileNameParts", '[{"type":"custom","params":{"value":"x"}}]'],
      ["folderPath", "Kunde"],
      ["folderPathParts", '[[{"type":"custom","params":{"value":"Kunde"}}]]'],
      ["directory", "/home/ada/Bilder"],
      ["ignoreOldAssets", true],
      "save",
    ]);
    expect(saved).toEqual({ ...state, firstSteps: false });
  });

  it("stores the default lists and ignoreOldAssets false where the record has none", async () => {
    await storeSettings({ directory: "/d", folderPath: "{{ pFolder }}", fileNamePattern: "p" });
    expect(host.stores.get("settings.json")?.saved).toEqual({
      firstSteps: false,
      fileNamePattern: "p",
      fileNameParts:
        '[{"type":"generated","params":{"value":{"label":"Dateityp","value":"fileType"}}},{"type":"custom","params":{"value":"_"}},' +
        '{"type":"generated","params":{"value":{"label":"Datum","value":"assetDate"}}},{"type":"custom","params":{"value":"_"}},' +
        '{"type":"generated","params":{"value":{"label":"Benutzer Initialen","value":"userInitials"}}}]',
      folderPath: "{{ pFolder }}",
      folderPathParts: '[[{"type":"generated","params":{"value":{"label":"P-Ordner","value":"pFolder"}}}]]',
      directory: "/d",
      ignoreOldAssets: false,
    });
  });

  it("stops at a failing set: later keys are not set and nothing is saved", async () => {
    host.on("plugin:store|set", (args, options, previous) => {
      if ((args as { key: string }).key === "folderPath") throw "store refused";
      return previous!(args, options);
    });
    await expect(storeSettings({ directory: "/d", folderPath: "", fileNamePattern: "" })).rejects.toBe("store refused");
    expect(setCalls().map((call) => (call as unknown[])[0])).toEqual(["firstSteps", "fileNamePattern", "fileNameParts", "folderPath"]);
    expect(host.stores.get("settings.json")?.saved).toBeUndefined();
  });
});
