import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../host/testing/fakeHost";

let host: FakeHost;
let completeLogin: typeof import("./loginSteps").completeLogin;
let steps: string[];
beforeEach(async () => {
  host = new FakeHost().install();
  // Fresh store objects: each file is opened again on this host.
  vi.resetModules();
  ({ completeLogin } = await import("./loginSteps"));
  steps = [];
  host.on("set_entry", (args, options, previous) => {
    steps.push("set_entry");
    return previous!(args, options);
  });
  host.on("plugin:store|clear", (args, options, previous) => {
    const file = [...host.stores].find(([, store]) => store.rid === (args as { rid: unknown }).rid)?.[0];
    steps.push(`clear ${file}`);
    return previous!(args, options);
  });
});
afterEach(() => {
  host.uninstall();
  vi.useRealTimers();
});

function effects() {
  return {
    setAuthState: vi.fn(() => void steps.push("auth")),
    showNotice: vi.fn((kind: string, text: string) => void steps.push(`${kind}: ${text}`)),
    forgetHeldPages: vi.fn(() => void steps.push("forget held pages")),
    navigate: vi.fn((path: string) => void steps.push(`navigate ${path}`)),
  };
}

const user = { id: 1, initials: "AL" };

describe("completeLogin", () => {
  it("stores the tokens, sets the user, tells the user, empties the history and goes to / after 100 ms", async () => {
    vi.useFakeTimers();
    const history = (await import("../downloads/stores")).historyStore;
    await history.set("7", "{}");
    const run = effects();
    const done = completeLogin({ accessToken: "a", refreshToken: "r", expiresIn: 900, user }, run);

    await vi.advanceTimersByTimeAsync(99);
    expect(steps).toEqual(["set_entry", "auth", "success: Erfolgreich eingeloggt.", "clear files.json", "clear saved-files.json"]);
    expect(host.stores.get("files.json")?.saved).toEqual({});
    expect(host.stores.get("saved-files.json")?.saved).toEqual({});
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(steps.slice(-2)).toEqual(["forget held pages", "navigate /"]);
    expect(host.credentials.get("authState")).toBe('{"accessToken":"a","refreshToken":"r"}');
    expect(run.setAuthState).toHaveBeenCalledWith({ user, initialized: true });
  });

  it("stores only the tokens the answer has", async () => {
    await completeLogin({ accessToken: "a", user } as never, effects());
    expect(host.credentials.get("authState")).toBe('{"accessToken":"a"}');
  });

  it("stops at a failing step and leaves the earlier ones done", async () => {
    host.on("plugin:store|save", () => {
      throw "failed to save: disk full";
    });
    const run = effects();
    await expect(completeLogin({ accessToken: "a", refreshToken: "r", user }, run)).rejects.toBe("failed to save: disk full");
    expect(steps).toEqual(["set_entry", "auth", "success: Erfolgreich eingeloggt.", "clear files.json"]);
    expect(run.navigate).not.toHaveBeenCalled();
  });
});
