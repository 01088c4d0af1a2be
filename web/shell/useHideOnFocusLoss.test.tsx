// @vitest-environment happy-dom
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setDialogOpen } from "./dialogOpen";
import type { Channel } from "../host/channel";
import { BLUR_EVENT, FOCUS_EVENT } from "../host/window";
import { FakeHost } from "../host/testing/fakeHost";
import { useHideOnFocusLoss } from "./useHideOnFocusLoss";

let host: FakeHost;
const listeners = new Map<string, Channel>();

beforeEach(async () => {
  listeners.clear();
  host = new FakeHost()
    .on("plugin:event|listen", (args) => {
      const { event, handler } = args as { event: string; handler: Channel };
      listeners.set(event, handler);
      return listeners.size;
    })
    .on("plugin:event|unlisten", () => null)
    .on("plugin:window|hide", () => null)
    .install();
  renderHook(() => useHideOnFocusLoss());
  await waitFor(() => expect(listeners.size).toBe(2));
});
afterEach(async () => {
  cleanup();
  await act(() => new Promise((resolve) => setTimeout(resolve, 0))); // the subscriptions end
  setDialogOpen(false);
  host.uninstall();
});

// The host sends the window's event; whatever it carries, only its name counts.
const send = (event: string) => act(() => listeners.get(event)!.onmessage({ event, id: 1, payload: { focused: event === FOCUS_EVENT } }));
const hides = () => host.commands("plugin:window|hide").map((call) => call.args);

describe("hiding on focus loss", () => {
  it("listens to the window's own focus events", () => {
    expect(host.commands("plugin:event|listen").map((call) => (call.args as { target: unknown }).target)).toEqual([
      { kind: "Window", label: "main" },
      { kind: "Window", label: "main" },
    ]);
  });

  it("hides on every focus loss, also when the window is already hidden, and not on a focus gain", async () => {
    await send(FOCUS_EVENT);
    expect(hides()).toEqual([]);
    await send(BLUR_EVENT);
    await send(BLUR_EVENT);
    expect(hides()).toEqual([{ label: "main" }, { label: "main" }]);
  });

  it("keeps the window while the folder dialog is open and hides it once the dialog has closed", async () => {
    setDialogOpen(true);
    await send(BLUR_EVENT);
    expect(hides()).toEqual([]);
    setDialogOpen(false);
    await send(BLUR_EVENT);
    expect(hides()).toEqual([{ label: "main" }]);
  });
});
