import { hostInternals } from "./internals";

// The label of the window this document is shown in.
export function currentWindowLabel(): string {
  return hostInternals().metadata.currentWindow.label;
}
