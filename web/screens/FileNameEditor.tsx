import { SquarePen, X } from "lucide-react";
import { Fragment, useState } from "react";
import { FILE_NAME_FIELDS, type PatternPart } from "../downloads/patternParts";
import { Label } from "../ui/Label";
import { partLabel } from "./partLabel";
import { PatternPartBuilder } from "./PatternPartBuilder";
import { useReport } from "./useReport";

export interface FileNameEditorProps {
  label: string;
  defaultValue?: PatternPart[];
  // Gets the whole list of parts when shown and after every change.
  onChange: (parts: PatternPart[]) => void;
}

// The parts of the file name, each with a cross, then the extension as an
// example; the pen opens the builder, which starts from the parts shown.
export function FileNameEditor({ label, defaultValue, onChange }: FileNameEditorProps) {
  const [parts, setParts] = useState<PatternPart[]>(() => defaultValue ?? []);
  const [building, setBuilding] = useState(false);
  // A part removed while the builder is open starts the builder again from
  // the parts left, so that its next addition does not bring the part back.
  const [builderRun, setBuilderRun] = useState(0);
  useReport(parts, onChange);

  const remove = (index: number) => {
    setParts((current) => current.filter((_, at) => at !== index));
    setBuilderRun((run) => run + 1);
  };

  return (
    <div className="flex flex-col gap-2">
      <Label className="font-bold">{label}</Label>
      <div className="flex flex-wrap items-center gap-1 text-sm break-all text-muted-foreground">
        {parts.map((part, index) => {
          const cross = (
            <button type="button" aria-label={`${partLabel(part)} entfernen`} onClick={() => remove(index)}>
              <X size={12} />
            </button>
          );
          return part.type === "generated" ? (
            <span key={index} className="flex items-center gap-1 rounded-sm bg-gray-200 px-1">
              {partLabel(part)}
              {cross}
            </span>
          ) : (
            <Fragment key={index}>
              <span>{partLabel(part)}</span>
              {cross}
            </Fragment>
          );
        })}
        <span>.jpeg</span>
        <button type="button" aria-label="Dateiname bearbeiten" onClick={() => setBuilding(true)}>
          <SquarePen size={16} />
        </button>
      </div>
      {building && (
        <div className="rounded-md border p-2">
          <PatternPartBuilder
            key={builderRun}
            generatedFields={FILE_NAME_FIELDS}
            defaultValue={parts}
            onChange={setParts}
            onSubmit={() => setBuilding(false)}
          />
        </div>
      )}
    </div>
  );
}
