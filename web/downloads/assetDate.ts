import { TZDate } from "@date-fns/tz";
import { format } from "date-fns";

export const ASSET_TIME_ZONE = "Europe/Vienna";
export const ASSET_DATE_FORMAT = "yyyy-MM-dd_HH-mm-ss_SSSS";

// The asset's date as wall-clock time in Vienna, whatever the computer's own
// time zone. A text with Z or an offset names an instant, one without counts as
// the computer's local time, a date alone as midnight UTC. Anything that is not
// a readable date fails with "Invalid time value".
export function assetDate(date: unknown): string {
  const instant = typeof date === "string" ? new Date(date) : new Date(Number.NaN);
  return format(new TZDate(instant, ASSET_TIME_ZONE), ASSET_DATE_FORMAT);
}
