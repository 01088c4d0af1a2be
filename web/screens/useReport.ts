import { useEffect, useRef } from "react";

// Calls `report` with `value` once when the caller is shown and again each
// time `value` changes; the latest `report` is the one called.
export function useReport<T>(value: T, report: (value: T) => void): void {
  const latest = useRef(report);
  latest.current = report;
  useEffect(() => {
    latest.current(value);
  }, [value]);
}
