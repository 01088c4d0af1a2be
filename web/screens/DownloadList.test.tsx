// @vitest-environment happy-dom
import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FileState } from "../downloads/downloadEngine";
import type { DownloadRecord } from "../downloads/stores";
import { FakeHost } from "../host/testing/fakeHost";
import { DownloadList } from "./DownloadList";

const state = vi.hoisted(() => ({ current: { files: [], activeDownloads: [] } as FileState }));
vi.mock("../downloads/fileState", () => ({ useFileState: () => state.current }));

// happy-dom lays nothing out: the list's scroll area gets the window's width
// and the list's greatest height, and each card a card's height, so that the
// list makes the cards in view as it does in the window.
const sizeOf = (element: Element) =>
  element.classList.contains("overflow-y-auto") ? { width: 328, height: 350 } : { width: 328, height: 58 };

let host: FakeHost;
beforeEach(() => {
  host = new FakeHost().install();
  host.on("plugin:opener|open_path", () => null);
  for (const [field, axis] of [["clientWidth", "width"], ["clientHeight", "height"], ["offsetWidth", "width"], ["offsetHeight", "height"]] as const) {
    vi.spyOn(HTMLElement.prototype, field, "get").mockImplementation(function (this: HTMLElement) {
      return sizeOf(this)[axis];
    });
  }
});
afterEach(() => {
  cleanup();
  host.uninstall();
  vi.restoreAllMocks();
});

const record = (savedFileName: string, contentType: string, date: string, savedFolderPath = "P"): DownloadRecord => ({
  asset: { id: savedFileName, contentType, date },
  savedFileName,
  savedFolderPath,
});

const running = (count: number) => Array.from({ length: count }, (_, id) => ({ asset: { id } }));

describe("DownloadList", () => {
  it("shows the running downloads above the note that there are no files yet", () => {
    state.current = { files: [], activeDownloads: running(2) };
    render(<DownloadList />);
    const banner = screen.getByRole("alert");
    const empty = screen.getByText("Noch keine Dateien vorhanden");
    expect(banner.textContent).toBe("2 Dateien werden gerade gedownloaded");
    expect(banner.compareDocumentPosition(empty) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it("lists the latest asset first, with an icon only for the three known types", () => {
    state.current = {
      files: [
        record("a.png", "image/png", "2024-01-01T00:00:00Z"),
        record("b.pdf", "application/pdf", "2024-03-01T00:00:00Z"),
        record("c.mp4", "video/mp4", "2024-02-01T00:00:00Z"),
        record("d.jpg", "image/jpeg; charset=binary", "2023-01-01T00:00:00Z"),
      ],
      activeDownloads: [],
    };
    render(<DownloadList />);
    const rows = screen.getAllByText(/\.(png|pdf|mp4|jpg)$/).map((name) => [name.textContent, name.parentElement!.querySelectorAll("svg").length]);
    // Each row holds the folder button's icon; a known type adds one.
    expect(rows).toEqual([["b.pdf", 2], ["c.mp4", 2], ["a.png", 1], ["d.jpg", 1]]);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  // Names that an object finds on its prototype: a lookup by a value from the
  // service must not find them.
  it.each(["__proto__", "constructor", "toString", "hasOwnProperty"])("lists a record whose service fields are all %s, with no icon", (name) => {
    const reactErrors = vi.spyOn(console, "error").mockImplementation(() => {});
    state.current = { files: [record(name, name, name, name)], activeDownloads: [] };
    render(<DownloadList />);
    const row = screen.getByText(name).parentElement!;
    // Only the folder button's icon.
    expect(row.querySelectorAll("svg")).toHaveLength(1);
    expect(row.textContent).toBe(name);
    expect(reactErrors).not.toHaveBeenCalled();
    reactErrors.mockRestore();
  });

  // A history of hundreds of files gets a new one at each download: the
  // other cards stay as they are instead of being made anew, twin records of
  // one asset included.
  it("keeps the cards of the files already listed when a file comes in ahead of them", () => {
    const older = record("old.jpg", "image/jpeg", "2024-01-01T00:00:00Z");
    const twin = { ...older, savedFileName: "old (1).jpg" };
    state.current = { files: [older, twin], activeDownloads: [] };
    const { rerender } = render(<DownloadList />);
    // Each name sits in the card's content row, inside the card.
    const cards = () => screen.getAllByText(/\.jpg$/).map((name) => name.parentElement!.parentElement!);
    const before = cards();
    state.current = { files: [older, twin, record("new.jpg", "image/jpeg", "2024-06-01T00:00:00Z")], activeDownloads: [] };
    rerender(<DownloadList />);
    const after = cards();
    expect(after.map((card) => card.textContent)).toEqual(["new.jpg", "old.jpg", "old (1).jpg"]);
    expect(after[1]).toBe(before[0]);
    expect(after[2]).toBe(before[1]);
  });

  it("makes only the cards in view of a long history, the latest first", () => {
    const files = Array.from({ length: 1000 }, (_, day) => record(`f${day}.jpg`, "image/jpeg", new Date(Date.UTC(2024, 0, 1 + day)).toISOString()));
    state.current = { files, activeDownloads: [] };
    render(<DownloadList />);
    const names = screen.getAllByText(/\.jpg$/).map((name) => name.textContent);
    // Six cards of 58 pixels and their gaps fill the 350 pixels; a few more
    // are made beside them.
    expect(names.length).toBeLessThan(15);
    expect(names.slice(0, 6)).toEqual(["f999.jpg", "f998.jpg", "f997.jpg", "f996.jpg", "f995.jpg", "f994.jpg"]);
  });

  // Page Down carries the list far below the focused card: the card stays in
  // the page with the focus in it, and Tab still goes to the next card, not
  // to the first one made around the view.
  it("keeps the focused card while the list scrolls away from it, and Tab goes on to the next card", async () => {
    const files = Array.from({ length: 40 }, (_, day) => record(`f${day}.jpg`, "image/jpeg", new Date(Date.UTC(2024, 0, 1 + day)).toISOString()));
    state.current = { files, activeDownloads: [] };
    const { container } = render(<DownloadList />);
    const folderButtonOf = (name: string) => screen.getByText(name).parentElement!.querySelector("button")!;
    const first = folderButtonOf("f39.jpg");
    first.focus();
    const scrollArea = container.querySelector(".overflow-y-auto")!;
    scrollArea.scrollTop = 2000;
    scrollArea.dispatchEvent(new Event("scroll"));
    await vi.waitFor(() => expect(screen.queryByText("f5.jpg")).not.toBeNull());
    expect(first.isConnected).toBe(true);
    expect(document.activeElement).toBe(first);
    await userEvent.setup().tab();
    expect(document.activeElement).toBe(folderButtonOf("f38.jpg"));
  });

  // The list scrolled to its middle: Tab from above enters at the first card,
  // Shift+Tab from below at the last, as in a list of plain cards.
  it.each([
    { name: "Tab", keys: "{Tab}", from: "above", lands: "f39.jpg" },
    { name: "Shift+Tab", keys: "{Shift>}{Tab}{/Shift}", from: "below", lands: "f0.jpg" },
  ])("$name from the button $from the list lands on $lands", async ({ keys, from, lands }) => {
    const files = Array.from({ length: 40 }, (_, day) => record(`f${day}.jpg`, "image/jpeg", new Date(Date.UTC(2024, 0, 1 + day)).toISOString()));
    state.current = { files, activeDownloads: [] };
    const { container } = render(
      <>
        <button>above</button>
        <DownloadList />
        <button>below</button>
      </>,
    );
    const scrollArea = container.querySelector(".overflow-y-auto")!;
    scrollArea.scrollTop = 1300;
    scrollArea.dispatchEvent(new Event("scroll"));
    await vi.waitFor(() => expect(screen.queryByText("f20.jpg")).not.toBeNull());
    screen.getByRole("button", { name: from }).focus();
    await userEvent.setup().keyboard(keys);
    expect(document.activeElement).toBe(screen.getByText(lands).parentElement!.querySelector("button"));
  });

  it("opens the record's folder below the download folder; a record without a folder opens nothing", async () => {
    const { settingsStore } = await import("../downloads/stores");
    await settingsStore.set("directory", "/home/ada/Neu");
    state.current = {
      files: [record("a.jpg", "image/jpeg", "2024-02-01T00:00:00Z", "/Hofer/Linz"), record("b.jpg", "image/jpeg", "2024-01-01T00:00:00Z", "")],
      activeDownloads: [],
    };
    render(<DownloadList />);
    const user = userEvent.setup();
    const [first, second] = screen.getAllByRole("button", { name: "Ordner öffnen" });
    await user.click(second);
    await user.click(first);
    await vi.waitFor(() => expect(host.commands("plugin:opener|").map((call) => call.args)).toEqual([{ path: "/home/ada/Neu//Hofer/Linz" }]));
  });
});
