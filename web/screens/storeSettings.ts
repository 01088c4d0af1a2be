import { saveSettings, setSetting, type Settings } from "../downloads/stores";
import { DEFAULT_FILE_NAME_PARTS, DEFAULT_FOLDER_PARTS } from "./defaultPatterns";

export const FOLDER_MISSING = "Bitte wähle einen Ordner aus.";

export function hasFolder(settings: Settings): boolean {
  return typeof settings.directory === "string" && settings.directory !== "";
}

// Writes the form's record to "settings.json": every key in a fixed order,
// each set finished before the next, then one save. Gives the record as
// saved. A failing step ends it; the keys set before stay set, unsaved.
export async function storeSettings(settings: Settings): Promise<Settings> {
  await setSetting("firstSteps", false);
  await setSetting("fileNamePattern", settings.fileNamePattern);
  await setSetting("fileNameParts", JSON.stringify(settings.fileNameParts ?? DEFAULT_FILE_NAME_PARTS));
  await setSetting("folderPath", settings.folderPath);
  await setSetting("folderPathParts", JSON.stringify(settings.folderPathParts ?? DEFAULT_FOLDER_PARTS));
  await setSetting("directory", settings.directory);
  await setSetting("ignoreOldAssets", settings.ignoreOldAssets ?? false);
  await saveSettings();
  return { ...settings, firstSteps: false };
}
