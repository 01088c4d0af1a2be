import { describe, expect, it } from "vitest";
import { assetDate } from "./assetDate";

// The Vienna wall-clock text of an instant, worked out with Intl alone.
function viennaText(instant: Date): string {
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat("en-GB", {
      timeZone: "Europe/Vienna",
      hourCycle: "h23",
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
      second: "2-digit",
    })
      .formatToParts(instant)
      .map((part) => [part.type, part.value]),
  );
  const fraction = String(instant.getMilliseconds() * 10).padStart(4, "0");
  return `${parts.year}-${parts.month}-${parts.day}_${parts.hour}-${parts.minute}-${parts.second}_${fraction}`;
}

describe(`assetDate with the computer in ${Intl.DateTimeFormat().resolvedOptions().timeZone}`, () => {
  it("runs in the zone that TZ names", () => {
    if (process.env.TZ) expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe(process.env.TZ);
  });

  it.each([
    ["summer time", "2025-06-28T10:15:30.123Z", "2025-06-28_12-15-30_1230"],
    ["winter time across midnight", "2025-01-05T23:30:00.007Z", "2025-01-06_00-30-00_0070"],
    ["0 milliseconds", "2025-02-01T12:00:00Z", "2025-02-01_13-00-00_0000"],
    ["an offset", "2025-06-28T12:15:30.123+02:00", "2025-06-28_12-15-30_1230"],
    ["a negative offset", "2025-06-28T05:15:30.999-05:00", "2025-06-28_12-15-30_9990"],
    ["more fraction digits", "2025-06-28T10:15:30.123456Z", "2025-06-28_12-15-30_1230"],
    ["the last instant before the spring gap", "2025-03-30T00:59:59.999Z", "2025-03-30_01-59-59_9990"],
    ["the first instant after the spring gap", "2025-03-30T01:00:00.000Z", "2025-03-30_03-00-00_0000"],
    ["the repeated autumn hour, first time", "2025-10-26T00:30:00Z", "2025-10-26_02-30-00_0000"],
    ["the repeated autumn hour, second time", "2025-10-26T01:30:00Z", "2025-10-26_02-30-00_0000"],
    ["a date alone, midnight UTC", "2025-06-28", "2025-06-28_02-00-00_0000"],
    ["a date alone in winter", "2025-12-31", "2025-12-31_01-00-00_0000"],
  ])("%s: %s gives %s", (_name, date, expected) => {
    expect(assetDate(date)).toBe(expected);
  });

  it.each([
    ["2025-06-28T12:15:30.123", new Date(2025, 5, 28, 12, 15, 30, 123)],
    ["2025-03-30T02:30:00", new Date(2025, 2, 30, 2, 30, 0, 0)],
    ["2025-10-26T02:30:00", new Date(2025, 9, 26, 2, 30, 0, 0)],
  ])("takes %s without an offset as the computer's local time", (date, local) => {
    expect(assetDate(date)).toBe(viennaText(local));
  });

  it.each([["not a date"], [""], ["2025-13-01T00:00:00Z"], [undefined], [null], [1751105730123]])("refuses %j", (date) => {
    expect(() => assetDate(date)).toThrow(expect.objectContaining({ message: "Invalid time value" }));
  });
});
