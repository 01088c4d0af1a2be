// @vitest-environment happy-dom
import { cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { checkForUpdate } from "../update/checkForUpdate";
import { useUpdateInterval } from "./useUpdateInterval";

vi.mock("../update/checkForUpdate", () => ({ checkForUpdate: vi.fn() }));

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it("starts a run every 30 seconds from 30 seconds after mount, without waiting for a slow run", async () => {
  // A run that is still going when the next ones are due.
  vi.mocked(checkForUpdate).mockReturnValue(new Promise(() => {}));
  renderHook(() => useUpdateInterval());
  await vi.advanceTimersByTimeAsync(29_999);
  expect(checkForUpdate).not.toHaveBeenCalled();
  await vi.advanceTimersByTimeAsync(1);
  expect(checkForUpdate).toHaveBeenCalledTimes(1);
  await vi.advanceTimersByTimeAsync(60_000);
  expect(checkForUpdate).toHaveBeenCalledTimes(3);
});
