import type { FieldName } from "./renderTemplate";

// A template variable offered by the pattern editors.
export interface GeneratedField {
  label: string;
  value: FieldName;
}

// One part of a folder level or of the file name: a variable or free text.
export type PatternPart =
  | { type: "generated"; params: { value: GeneratedField } }
  | { type: "custom"; params: { value: string } };

export const FOLDER_FIELDS: readonly GeneratedField[] = [
  { label: "Projekt Nummer", value: "projectId" },
  { label: "Kunden Nummer", value: "customerId" },
  { label: "Projekt Name", value: "projectName" },
  { label: "Kunden Name", value: "customerName" },
  { label: "P-Ordner", value: "pFolder" },
];

export const FILE_NAME_FIELDS: readonly GeneratedField[] = [
  { label: "Projekt Nummer", value: "projectId" },
  { label: "Kunden Nummer", value: "customerId" },
  { label: "Projekt Name", value: "projectName" },
  { label: "Kunden Name", value: "customerName" },
  { label: "Benutzer Initialen", value: "userInitials" },
  { label: "Dateityp", value: "fileType" },
  { label: "Datum", value: "assetDate" },
];

function partText(part: PatternPart): string {
  return part.type === "generated" ? `{{ ${part.params.value.value} }}` : part.params.value;
}

// The file-name template: the parts' texts one after the other.
export function templateFromParts(parts: readonly PatternPart[]): string {
  return parts.map(partText).join("");
}

// The folder template: each level's parts joined, the levels joined with "/".
export function templateFromLevels(levels: readonly (readonly PatternPart[])[]): string {
  return levels.map(templateFromParts).join("/");
}
