import { X } from "lucide-react";
import type { PatternPart } from "../downloads/patternParts";
import { partLabel } from "./partLabel";

export interface FolderLevelChipsProps {
  folder: PatternPart[];
  // When given, a cross after the parts calls it.
  onDelete?: () => void;
}

// One folder level: variables as grey chips, free text as it is.
export function FolderLevelChips({ folder, onDelete }: FolderLevelChipsProps) {
  return (
    <span className="flex flex-wrap items-center gap-1 break-all">
      {folder.map((part, index) =>
        part.type === "generated" ? (
          <span key={index} className="rounded-sm bg-gray-200 px-1">
            {partLabel(part)}
          </span>
        ) : (
          <span key={index}>{partLabel(part)}</span>
        ),
      )}
      {onDelete && (
        <button type="button" aria-label="Ebene entfernen" onClick={onDelete}>
          <X size={12} />
        </button>
      )}
    </span>
  );
}
