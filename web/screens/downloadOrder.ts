import type { DownloadRecord } from "../downloads/stores";

// The instant an asset's date text names; a date that does not read as one
// (or no date at all) sorts before every other.
function sortTime(record: DownloadRecord): number {
  const date = record.asset.date;
  const time = typeof date === "string" ? new Date(date).getTime() : Number.NaN;
  return Number.isNaN(time) ? Number.POSITIVE_INFINITY : time;
}

// A sorted copy: the latest asset first, equal dates in history order.
export function latestFirst(files: readonly DownloadRecord[]): DownloadRecord[] {
  return files
    .map((record) => ({ record, time: sortTime(record) }))
    .sort((a, b) => (a.time === b.time ? 0 : a.time > b.time ? -1 : 1))
    .map(({ record }) => record);
}

export function downloadBannerText(running: number): string {
  return `${running} ${running === 1 ? "Datei wird" : "Dateien werden"} gerade gedownloaded`;
}
