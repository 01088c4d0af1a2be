import { debounce } from "es-toolkit";
import { useEffect, type RefObject } from "react";
import { setWindowSize } from "../host/window";

export const WINDOW_WIDTH = 360;
export const RESIZE_DEBOUNCE_MS = 100;

// Sizes the window to the element's border-box height, once the height has
// stayed the same for 100 ms. The height goes out unrounded; 0 sends nothing.
export function useWindowSizing(element: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const target = element.current;
    if (!target) return;
    let observed = 0;
    let settled = 0;
    const settle = debounce((height: number) => {
      if (height === settled) return;
      settled = height;
      if (height > 0) void setWindowSize(WINDOW_WIDTH, height);
    }, RESIZE_DEBOUNCE_MS);
    const observer = new ResizeObserver((entries) => {
      const height = entries[entries.length - 1].borderBoxSize[0].blockSize;
      if (height === observed) return;
      observed = height;
      settle(height);
    });
    observer.observe(target, { box: "border-box" });
    return () => {
      observer.disconnect();
      settle.cancel();
    };
  }, [element]);
}
