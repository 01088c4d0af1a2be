import { CirclePlus } from "lucide-react";
import { Fragment, useState } from "react";
import { FOLDER_FIELDS, type PatternPart } from "../downloads/patternParts";
import { Breadcrumb, BreadcrumbItem, BreadcrumbList, BreadcrumbSeparator } from "../ui/Breadcrumb";
import { Label } from "../ui/Label";
import { FolderLevelChips } from "./FolderLevelChips";
import { PatternPartBuilder } from "./PatternPartBuilder";
import { useReport } from "./useReport";

export interface FolderStructureEditorProps {
  label: string;
  defaultValue?: PatternPart[][];
  // Gets the whole list of levels when shown and after every added or removed level.
  onChange: (levels: PatternPart[][]) => void;
}

// The folder levels below the download folder, as a breadcrumb; a level is
// added through the builder and removed through its cross.
export function FolderStructureEditor({ label, defaultValue, onChange }: FolderStructureEditorProps) {
  const [levels, setLevels] = useState<PatternPart[][]>(() => defaultValue ?? []);
  const [building, setBuilding] = useState(false);
  const [levelInProgress, setLevelInProgress] = useState<PatternPart[]>([]);
  useReport(levels, onChange);

  const finishLevel = (level: PatternPart[]) => {
    if (level.length > 0) setLevels((current) => [...current, level]);
    setLevelInProgress([]);
    setBuilding(false);
  };

  return (
    <div className="flex flex-col gap-2">
      <Label className="font-bold">{label}</Label>
      <Breadcrumb>
        <BreadcrumbList>
          {levels.map((level, index) => (
            <Fragment key={index}>
              <BreadcrumbItem>
                <FolderLevelChips folder={level} onDelete={() => setLevels((current) => current.filter((_, at) => at !== index))} />
              </BreadcrumbItem>
              <BreadcrumbSeparator />
            </Fragment>
          ))}
          <BreadcrumbItem>
            {building ? (
              <FolderLevelChips folder={levelInProgress} />
            ) : (
              <button type="button" className="flex items-center gap-1" onClick={() => setBuilding(true)}>
                <CirclePlus size={12} />
                Hinzufügen
              </button>
            )}
          </BreadcrumbItem>
        </BreadcrumbList>
      </Breadcrumb>
      {building && (
        <div className="rounded-md border p-2">
          <PatternPartBuilder generatedFields={FOLDER_FIELDS} onChange={setLevelInProgress} onSubmit={finishLevel} />
        </div>
      )}
    </div>
  );
}
