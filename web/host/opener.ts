import { invoke } from "./invoke";

// Opens a file or folder with the desktop's default application (a folder
// in the file manager).
export async function openPath(path: string): Promise<void> {
  await invoke("plugin:opener|open_path", { path });
}
