import { useRef } from "react";
import { App } from "./App";
import { AuthStateProvider } from "../session/authState";
import { ToastArea } from "./ToastArea";
import { useHideOnFocusLoss } from "./useHideOnFocusLoss";
import { useUpdateInterval } from "./useUpdateInterval";
import { useWindowSizing } from "./useWindowSizing";

// The rounded box the window shows. Its height sizes the window; notices and
// dialogs lie in layers above it and leave the size alone.
export function WindowShell() {
  const shell = useRef<HTMLDivElement>(null);
  useWindowSizing(shell);
  useHideOnFocusLoss();
  useUpdateInterval();
  return (
    <div ref={shell} className="max-w-[360px] rounded-xl bg-[rgb(148,163,184)]">
      <AuthStateProvider>
        <App />
      </AuthStateProvider>
      <ToastArea position="top-center" />
    </div>
  );
}
