import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../host/testing/fakeHost";

// Every store file belongs to one store object for the life of the module, so
// one host serves the whole file and each test empties it again.
let host: FakeHost;
let logOut: typeof import("./logOut").logOut;
let steps: string[];
beforeEach(async () => {
  host = new FakeHost().install();
  // Fresh store objects: each file is opened again on this host.
  vi.resetModules();
  ({ logOut } = await import("./logOut"));
  steps = [];
  const file = (rid: unknown) => [...host.stores].find(([, store]) => store.rid === rid)?.[0];
  for (const cmd of ["delete_entry", "plugin:store|clear", "plugin:store|set", "plugin:store|save"]) {
    host.on(cmd, (args, options, previous) => {
      const { rid, key, value } = args as Record<string, unknown>;
      const where = cmd === "delete_entry" ? String(key) : `${file(rid)}${key === undefined ? "" : ` ${String(key)}=${String(value)}`}`;
      steps.push(`${cmd.replace("plugin:store|", "")} ${where}`);
      return previous!(args, options);
    });
  }
});
afterEach(() => host.uninstall());

function effects() {
  return {
    setAuthState: vi.fn(() => void steps.push("signed out")),
    setPageSettings: vi.fn(() => void steps.push("first steps")),
    navigate: vi.fn((path: string) => void steps.push(`navigate ${path}`)),
  };
}

const ALL_STEPS = [
  "signed out",
  "first steps",
  "delete_entry authState",
  "clear device-id.json",
  "save device-id.json",
  "clear files.json",
  "save files.json",
  "clear saved-files.json",
  "save saved-files.json",
  "clear desktop-id.json",
  "save desktop-id.json",
  "clear settings.json",
  "save settings.json",
  "set settings.json firstSteps=true",
  "save settings.json",
  "navigate /login",
];

describe("logOut", () => {
  it("signs out, empties the stores in order, keeps firstSteps true and goes to the login screen", async () => {
    host.credentials.set("authState", '{"accessToken":"a","refreshToken":"r"}');
    const { settingsStore, historyStore } = await import("../downloads/stores");
    await settingsStore.set("directory", "/home/ada");
    await historyStore.set("7", "{}");
    steps.length = 0;
    const run = effects();
    await logOut(run);

    expect(steps).toEqual(ALL_STEPS);
    expect(run.setAuthState).toHaveBeenCalledWith({ user: null, initialized: true });
    expect(run.setPageSettings).toHaveBeenCalledWith({ firstSteps: true });
    expect(host.credentials.has("authState")).toBe(false);
    expect(host.stores.get("settings.json")?.saved).toEqual({ firstSteps: true });
    expect(host.stores.get("files.json")?.saved).toEqual({});
  });

  it("goes on when no tokens are stored", async () => {
    await logOut(effects());
    expect(steps).toEqual(ALL_STEPS);
  });

  it.each([
    ["delete_entry", "UNKNOWN_KEYRING_ERROR: locked", "delete_entry authState"],
    ["plugin:store|save", "failed to save", "save device-id.json"],
  ])("stops where %s fails, without navigating", async (cmd, failure, lastStep) => {
    host.credentials.set("authState", "{}");
    host.on(cmd, (args, options, previous) => {
      previous!(args, options);
      throw failure;
    });
    await expect(logOut(effects())).rejects.toBeDefined();
    expect(steps).toEqual(ALL_STEPS.slice(0, ALL_STEPS.indexOf(lastStep) + 1));
  });
});
