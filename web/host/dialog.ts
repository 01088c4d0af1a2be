import { invoke } from "./invoke";

// Opens the system's dialog for one folder, modal to the window; answers the
// chosen folder's path, or null when the user cancels.
export function pickFolder(): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|open", { options: { multiple: false, directory: true } });
}
