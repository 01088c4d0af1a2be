// @vitest-environment happy-dom
import { cleanup, render, renderHook, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../host/testing/fakeHost";
import type { SentRequest } from "../session/testing/fakeTransport";
import { FileStateProvider, useFileState } from "./fileState";

const service = vi.hoisted(() => ({ sent: [] as SentRequest[] }));

vi.mock("../session/service", async () => {
  const { createApiClient } = await import("../session/apiClient");
  const { fakeTransport, json } = await import("../session/testing/fakeTransport");
  const transport = fakeTransport((request) => (request.method === "POST" ? json({ id: "app-1" }, 201) : json([])));
  service.sent = transport.sent;
  return { apiClient: createApiClient({ baseUrl: "http://service.test", fetch: transport.fetch }) };
});

// One host for the file: the store objects keep their opened files.
let host: FakeHost;
beforeAll(() => {
  host = new FakeHost().install();
});
afterAll(() => host.uninstall());
beforeEach(() => {
  service.sent.length = 0;
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function until(condition: () => boolean): Promise<void> {
  const deadline = Date.now() + 5000;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${condition}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

function FileNames() {
  const { files } = useFileState();
  return <p>{files.map((record) => record.savedFileName).join(",")}</p>;
}

describe("FileStateProvider", () => {
  it("gives its children the stored history and polls once mounted", async () => {
    const { StoreFile } = await import("../host/store");
    await new StoreFile("files.json").set("7", JSON.stringify({ asset: { id: 7 }, savedFileName: "a.jpg", savedFolderPath: "" }));

    render(
      <FileStateProvider>
        <FileNames />
      </FileStateProvider>,
    );
    await waitFor(() => expect(screen.getByText("a.jpg")).toBeTruthy());
    await waitFor(() => expect(service.sent.map((request) => request.path)).toEqual(["/desktop-app", "/desktop-app/app-1/assets"]));
  });

  it("stops polling when it unmounts", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const view = render(<FileStateProvider>{null}</FileStateProvider>);
    await until(() => service.sent.length === 2);
    vi.advanceTimersByTime(15_000);
    await until(() => service.sent.length === 4);
    view.unmount();
    vi.advanceTimersByTime(60_000);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(service.sent).toHaveLength(4);
  });
});

describe("useFileState", () => {
  it("fails outside a provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useFileState())).toThrow("useFileState must be used within an FileStateContext");
  });
});
