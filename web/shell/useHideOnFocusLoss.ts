import { useEffect } from "react";
import { isDialogOpen } from "./dialogOpen";
import { hideWindow, onFocusChanged } from "../host/window";

// Hides the window whenever it loses the focus, unless the folder dialog is
// open. Failed calls are left unhandled so that error reporting sees them.
export function useHideOnFocusLoss(): void {
  useEffect(() => {
    const subscribed = onFocusChanged((focused) => {
      if (!focused && !isDialogOpen()) void hideWindow();
    });
    return () => void subscribed.then((stop) => stop());
  }, []);
}
