// @vitest-environment happy-dom
import { act, cleanup, render, screen, within } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { showNotice } from "./notices";
import { ToastArea } from "./ToastArea";

beforeEach(() => {
  vi.useFakeTimers();
  render(<ToastArea position="top-center" />);
});
afterEach(async () => {
  toast.dismiss();
  await act(() => vi.advanceTimersByTimeAsync(1_000));
  cleanup();
  vi.useRealTimers();
});

const notices = () => [...document.querySelectorAll<HTMLElement>("[data-sonner-toast]")];

it("shows each kind's text in the area named Notifications, newest first", async () => {
  showNotice("info", "Update wird gesucht");
  showNotice("success", "Erfolgreich eingeloggt.");
  showNotice("error", "Kein Ordner gewählt");
  await act(() => vi.advanceTimersByTimeAsync(0)); // the area takes notices on its next turn
  const area = screen.getByRole("region", { name: "Notifications" });
  expect(within(area).getByText("Erfolgreich eingeloggt.")).toBeTruthy();
  expect(notices().map((notice) => [notice.dataset.type, notice.textContent])).toEqual([
    ["error", "Kein Ordner gewählt"],
    ["success", "Erfolgreich eingeloggt."],
    ["info", "Update wird gesucht"],
  ]);
  expect(area.querySelector("button")).toBeNull();
});

it("keeps the three newest of five visible and closes every one 4 seconds after it was shown", async () => {
  for (const n of [1, 2, 3, 4, 5]) showNotice("info", `chunk ${n}`);
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(notices().filter((notice) => notice.dataset.visible === "true").map((notice) => notice.textContent)).toEqual([
    "chunk 5",
    "chunk 4",
    "chunk 3",
  ]);
  await act(() => vi.advanceTimersByTimeAsync(3_900));
  expect(notices()).toHaveLength(5);
  await act(() => vi.advanceTimersByTimeAsync(1_000));
  expect(notices().filter((notice) => notice.dataset.removed !== "true")).toHaveLength(0);
});
