// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { showNotice } from "./notices";
import { ToastArea } from "./ToastArea";

// The document's hidden state, as a hidden window gives it to the page.
let hidden = false;
const setHidden = (value: boolean) =>
  act(() => {
    hidden = value;
    document.dispatchEvent(new Event("visibilitychange"));
  });

beforeEach(() => {
  vi.useFakeTimers();
  hidden = false;
  Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
  render(<ToastArea position="top-center" />);
});
afterEach(async () => {
  toast.dismiss();
  await act(() => vi.advanceTimersByTimeAsync(1_000));
  cleanup();
  Reflect.deleteProperty(document, "hidden");
  vi.useRealTimers();
});

const notices = () => [...document.querySelectorAll<HTMLElement>("[data-sonner-toast]")];
const shownTexts = () => notices().filter((notice) => notice.dataset.removed !== "true").map((notice) => notice.textContent);
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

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

describe("the countdown", () => {
  it("runs while the document is hidden: notices made meanwhile close unseen and do not pile up", async () => {
    await setHidden(true);
    // One a second, from 0 s to 4 s: each closes 4 s after it was made.
    for (const n of [1, 2, 3, 4, 5]) {
      showNotice("info", `downloaded ${n}`);
      await wait(1_000);
    }
    await wait(1_500);
    expect(shownTexts()).toEqual(["downloaded 5", "downloaded 4"]);
    await setHidden(false);
    await wait(600);
    expect(shownTexts()).toEqual(["downloaded 5"]);
    await wait(1_000);
    expect(shownTexts()).toEqual([]);
  });

  it("goes on across a hidden spell: a notice closes 4 s after it was shown", async () => {
    showNotice("success", "Erfolgreich eingeloggt.");
    await wait(1_000);
    await setHidden(true);
    await wait(2_000);
    await setHidden(false);
    await wait(900);
    expect(shownTexts()).toEqual(["Erfolgreich eingeloggt."]);
    await wait(200);
    expect(shownTexts()).toEqual([]);
  });

  const stack = () => notices()[0].parentElement!;
  it.each([
    ["the pointer rests on the stack", () => fireEvent.mouseEnter(notices()[0]), () => fireEvent.mouseLeave(stack())],
    ["the pointer presses on a notice", () => fireEvent.pointerDown(notices()[0]), () => fireEvent.pointerUp(notices()[0])],
  ])("pauses while %s and resumes with the time left", async (_name, hold, release) => {
    showNotice("error", "Bitte wähle einen Ordner aus.");
    await wait(1_000);
    act(hold);
    await wait(10_000);
    expect(shownTexts()).toEqual(["Bitte wähle einen Ordner aus."]);
    act(release);
    await wait(2_900);
    expect(shownTexts()).toEqual(["Bitte wähle einen Ordner aus."]);
    await wait(200);
    expect(shownTexts()).toEqual([]);
  });
});
