import { isEqual } from "es-toolkit";
import { useState } from "react";
import type { PatternPart } from "../downloads/patternParts";
import { templateFromLevels, templateFromParts } from "../downloads/patternParts";
import type { Settings } from "../downloads/stores";
import { showNotice } from "../shell/notices";
import { Button } from "../ui/Button";
import { Checkbox } from "../ui/Checkbox";
import { Label } from "../ui/Label";
import { DEFAULT_FILE_NAME_PARTS, DEFAULT_FOLDER_PARTS } from "./defaultPatterns";
import { FileNameEditor } from "./FileNameEditor";
import { FolderPicker } from "./FolderPicker";
import { FolderStructureEditor } from "./FolderStructureEditor";
import { FOLDER_MISSING, hasFolder, storeSettings } from "./storeSettings";

export interface SettingsFormProps {
  // Where the form starts. A new record given before the user has changed
  // anything replaces it (a fresh loader answer after a held one); after a
  // change, later records are not taken.
  defaultSettings: Settings;
  buttonText?: string;
  // Gets the record as saved.
  onSave?: (settings: Settings) => void;
}

// What the user can change in the form, as the form shows it.
function userFields({ directory, folderPathParts, fileNameParts, ignoreOldAssets }: Settings) {
  return {
    directory,
    folderPathParts: folderPathParts ?? DEFAULT_FOLDER_PARTS,
    fileNameParts: fileNameParts ?? DEFAULT_FILE_NAME_PARTS,
    ignoreOldAssets,
  };
}

// The download folder, the folder structure below it, the file-name pattern
// and whether old assets are left out. Edits stay in the form until its
// button stores them.
export function SettingsForm({ defaultSettings, buttonText = "Weiter", onSave }: SettingsFormProps) {
  // The record the form started from, and how many times it started: the
  // picker and the editors start anew with each start.
  const [start, setStart] = useState({ settings: defaultSettings, run: 0 });
  const [settings, setSettings] = useState(defaultSettings);
  if (defaultSettings !== start.settings && isEqual(userFields(settings), userFields(start.settings))) {
    setStart({ settings: defaultSettings, run: start.run + 1 });
    setSettings(defaultSettings);
  }
  const update = (change: Partial<Settings>) => setSettings((current) => ({ ...current, ...change }));

  // A failing store call is left to error reporting; a second press repeats the save.
  const save = async () => {
    if (!hasFolder(settings)) {
      showNotice("error", FOLDER_MISSING);
      return;
    }
    const saved = await storeSettings(settings);
    setSettings(saved);
    onSave?.(saved);
  };

  return (
    <div className="flex flex-col gap-4">
      <FolderPicker key={`folder-${start.run}`} label="Ordner" defaultValue={start.settings.directory} onSelect={(directory) => directory && update({ directory })} />
      <FolderStructureEditor
        key={`levels-${start.run}`}
        label="Ordnerstruktur"
        defaultValue={start.settings.folderPathParts ?? DEFAULT_FOLDER_PARTS}
        onChange={(levels: PatternPart[][]) => update({ folderPathParts: levels, folderPath: templateFromLevels(levels) })}
      />
      <FileNameEditor
        key={`name-${start.run}`}
        label="Dateiname"
        defaultValue={start.settings.fileNameParts ?? DEFAULT_FILE_NAME_PARTS}
        onChange={(parts: PatternPart[]) => update({ fileNameParts: parts, fileNamePattern: templateFromParts(parts) })}
      />
      <div className="mt-2 flex items-center gap-2">
        <Checkbox
          id="ignoreOldAssets"
          checked={settings.ignoreOldAssets === true}
          onCheckedChange={(checked) => update({ ignoreOldAssets: checked === true })}
        />
        <Label htmlFor="ignoreOldAssets">
          Alte Dateien ignorieren
        </Label>
      </div>
      <div className="mt-2 flex justify-end">
        <Button type="button" onClick={() => void save()}>
          {buttonText}
        </Button>
      </div>
    </div>
  );
}
