import { describe, expect, it } from "vitest";
import type { DownloadRecord } from "../downloads/stores";
import { downloadBannerText, latestFirst } from "./downloadOrder";

const record = (name: string, date?: unknown): DownloadRecord =>
  ({ asset: { id: name, date }, savedFileName: name, savedFolderPath: "" }) as DownloadRecord;

const names = (files: DownloadRecord[]) => files.map((file) => file.savedFileName);

describe("latestFirst", () => {
  it.each<[string, DownloadRecord[], string[]]>([
    ["latest date first", [record("old", "2024-01-01T10:00:00Z"), record("new", "2024-03-01T10:00:00Z"), record("mid", "2024-02-01T10:00:00Z")], ["new", "mid", "old"]],
    ["the instant counts, not the text", [record("utc", "2024-01-01T10:00:00Z"), record("vienna", "2024-01-01T10:30:00+01:00")], ["utc", "vienna"]],
    ["equal instants keep the history order", [record("b", "2024-01-01T10:00:00Z"), record("a", "2024-01-01T11:00:00+01:00"), record("c", "2024-01-01T10:00:00.000Z")], ["b", "a", "c"]],
    ["unreadable or missing dates before all, in history order", [record("dated", "2024-01-01T10:00:00Z"), record("garbled", "gestern"), record("none"), record("number", 5)], ["garbled", "none", "number", "dated"]],
  ])("%s", (_, files, expected) => {
    expect(names(latestFirst(files))).toEqual(expected);
  });

  it("leaves the history as it was", () => {
    const files = [record("old", "2024-01-01T10:00:00Z"), record("new", "2024-03-01T10:00:00Z")];
    latestFirst(files);
    expect(names(files)).toEqual(["old", "new"]);
  });
});

describe("downloadBannerText", () => {
  it.each([
    [1, "1 Datei wird gerade gedownloaded"],
    [2, "2 Dateien werden gerade gedownloaded"],
    [3, "3 Dateien werden gerade gedownloaded"],
  ])("%i running", (count, text) => {
    expect(downloadBannerText(count)).toBe(text);
  });
});
