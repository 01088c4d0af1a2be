import { loadSettings } from "../downloads/stores";
import { openPath } from "../host/opener";

// Opens a record's folder, below the download folder chosen now, in the file
// manager. Does nothing when either part of the path is empty.
export async function openFolder(savedFolderPath: string | undefined): Promise<void> {
  const { directory } = await loadSettings();
  if (!directory || !savedFolderPath) return;
  // The opener's answer is not waited for; its failure goes to error reporting.
  void openPath(`${directory}/${savedFolderPath}`);
}
