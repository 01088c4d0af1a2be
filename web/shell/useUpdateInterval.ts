import { useEffect } from "react";
import { checkForUpdate } from "../update/checkForUpdate";

export const UPDATE_CHECK_INTERVAL_MS = 30_000;

// Starts an update run every 30 seconds, the first 30 seconds after mount;
// a tick while a run is under way joins it (checkForUpdate).
export function useUpdateInterval(): void {
  useEffect(() => {
    const timer = setInterval(() => void checkForUpdate(), UPDATE_CHECK_INTERVAL_MS);
    return () => clearInterval(timer);
  }, []);
}
