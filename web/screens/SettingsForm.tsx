import { useState } from "react";
import type { PatternPart } from "../downloads/patternParts";
import { templateFromLevels, templateFromParts } from "../downloads/patternParts";
import type { Settings } from "../downloads/stores";
import { showNotice } from "../notices";
import { Button } from "../ui/Button";
import { Checkbox } from "../ui/Checkbox";
import { Label } from "../ui/Label";
import { DEFAULT_FILE_NAME_PARTS, DEFAULT_FOLDER_PARTS } from "./defaultPatterns";
import { FileNameEditor } from "./FileNameEditor";
import { FolderPicker } from "./FolderPicker";
import { FolderStructureEditor } from "./FolderStructureEditor";
import { FOLDER_MISSING, hasFolder, storeSettings } from "./storeSettings";

export interface SettingsFormProps {
  // Read once, when the form is shown.
  defaultSettings: Settings;
  buttonText?: string;
  // Gets the record as saved.
  onSave?: (settings: Settings) => void;
}

// The download folder, the folder structure below it, the file-name pattern
// and whether old assets are left out. Edits stay in the form until its
// button stores them.
export function SettingsForm({ defaultSettings, buttonText = "Weiter", onSave }: SettingsFormProps) {
  const [start] = useState(defaultSettings);
  const [settings, setSettings] = useState(defaultSettings);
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
      <FolderPicker label="Ordner" defaultValue={start.directory} onSelect={(directory) => directory && update({ directory })} />
      <FolderStructureEditor
        label="Ordnerstruktur"
        defaultValue={start.folderPathParts ?? DEFAULT_FOLDER_PARTS}
        onChange={(levels: PatternPart[][]) => update({ folderPathParts: levels, folderPath: templateFromLevels(levels) })}
      />
      <FileNameEditor
        label="Dateiname"
        defaultValue={start.fileNameParts ?? DEFAULT_FILE_NAME_PARTS}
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
