import type { PatternPart } from "../downloads/patternParts";

// The folder structure used where the settings hold none: the project's folder.
export const DEFAULT_FOLDER_PARTS: PatternPart[][] = [
  [{ type: "generated", params: { value: { label: "P-Ordner", value: "pFolder" } } }],
];

// The file name used where the settings hold none: type, date and initials.
export const DEFAULT_FILE_NAME_PARTS: PatternPart[] = [
  { type: "generated", params: { value: { label: "Dateityp", value: "fileType" } } },
  { type: "custom", params: { value: "_" } },
  { type: "generated", params: { value: { label: "Datum", value: "assetDate" } } },
  { type: "custom", params: { value: "_" } },
  { type: "generated", params: { value: { label: "Benutzer Initialen", value: "userInitials" } } },
];
