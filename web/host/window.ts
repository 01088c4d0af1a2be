import { listen, type UnlistenFn } from "./event";
import { hostInternals } from "./internals";
import { invoke } from "./invoke";

// The events a window sends when it gains and loses the focus.
export const FOCUS_EVENT = "tessaloom://focus";
export const BLUR_EVENT = "tessaloom://blur";

// The label of the window this document is shown in.
export function currentWindowLabel(): string {
  return hostInternals().metadata.currentWindow.label;
}

// Sets the window's size in logical pixels; fractions are kept.
export async function setWindowSize(width: number, height: number, label = currentWindowLabel()): Promise<void> {
  await invoke("plugin:window|set_size", { label, value: { Logical: { width, height } } });
}

export async function hideWindow(label = currentWindowLabel()): Promise<void> {
  await invoke("plugin:window|hide", { label });
}

// Calls `handler` with true when the window gains the focus and with false
// when it loses it; answers the function that stops both subscriptions.
export async function onFocusChanged(
  handler: (focused: boolean) => void,
  label = currentWindowLabel(),
): Promise<UnlistenFn> {
  const target = { kind: "Window", label } as const;
  const gained = await listen(FOCUS_EVENT, () => handler(true), target);
  let lost: UnlistenFn;
  try {
    lost = await listen(BLUR_EVENT, () => handler(false), target);
  } catch (error) {
    await gained();
    throw error;
  }
  return async () => {
    await Promise.all([gained(), lost()]);
  };
}
