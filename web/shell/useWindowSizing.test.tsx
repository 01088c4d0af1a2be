// @vitest-environment happy-dom
import { act, cleanup, render } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../host/testing/fakeHost";
import { useWindowSizing } from "./useWindowSizing";

// Stands in for the engine's resize observer: the test reports sizes itself.
class FakeResizeObserver {
  static current: FakeResizeObserver | undefined;
  constructor(private readonly callback: ResizeObserverCallback) {
    FakeResizeObserver.current = this;
  }
  observe() {}
  disconnect() {}
  unobserve() {}
  report(height: number, width = 360) {
    const entry = { borderBoxSize: [{ blockSize: height, inlineSize: width }] } as unknown as ResizeObserverEntry;
    this.callback([entry], this as unknown as ResizeObserver);
  }
}

function Sized() {
  const element = useRef<HTMLDivElement>(null);
  useWindowSizing(element);
  return <div ref={element} />;
}

let host: FakeHost;
beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal("ResizeObserver", FakeResizeObserver);
  host = new FakeHost().on("plugin:window|set_size", () => null).install();
  render(<Sized />);
});
afterEach(() => {
  cleanup();
  host.uninstall();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const sizeCalls = () => host.commands("plugin:window|set_size").map((call) => call.args);
const report = (height: number, width?: number) => act(() => FakeResizeObserver.current!.report(height, width));
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe("window sizing", () => {
  it("resizes once, to the last height, after content grows three times within 100 ms", async () => {
    await report(100);
    await wait(40);
    await report(200);
    await wait(40);
    await report(412.5);
    await wait(99);
    expect(sizeCalls()).toEqual([]);
    await wait(1);
    expect(sizeCalls()).toEqual([{ label: "main", value: { Logical: { width: 360, height: 412.5 } } }]);
  });

  it.each([
    ["a height of 0", [0], []],
    ["a height that comes back to the one already sent", [300, 250, 300], [300]],
    ["a change of width alone", [300, 300], [300]],
  ])("sends nothing for %s", async (_name, heights, sent) => {
    for (const [index, height] of heights.entries()) {
      await report(height, 360 - index);
      if (index === 0) await wait(100);
    }
    await wait(100);
    expect(sizeCalls().map((args) => (args as { value: { Logical: { height: number } } }).value.Logical.height)).toEqual(sent);
  });

  it("sizes again when the content shrinks after a pause", async () => {
    await report(500);
    await wait(100);
    await report(180.25);
    await wait(100);
    expect(sizeCalls().map((args) => (args as { value: { Logical: { height: number } } }).value.Logical.height)).toEqual([500, 180.25]);
  });
});
