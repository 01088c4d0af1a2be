import { Plus } from "lucide-react";
import { useId, useState } from "react";
import type { GeneratedField, PatternPart } from "../downloads/patternParts";
import { Badge } from "../ui/Badge";
import { Button } from "../ui/Button";
import { Input } from "../ui/Input";
import { Label } from "../ui/Label";
import { useReport } from "./useReport";

export interface PatternPartBuilderProps {
  // Gets the whole list when the builder is shown and after every addition.
  onChange: (parts: PatternPart[]) => void;
  // Gets the whole list on "Fertig".
  onSubmit: (parts: PatternPart[]) => void;
  generatedFields: readonly GeneratedField[];
  defaultValue?: PatternPart[];
}

// Appends free text and template variables to a list of parts. Nothing is
// refused: empty text and a variable taken twice are parts like any other.
export function PatternPartBuilder({ onChange, onSubmit, generatedFields, defaultValue }: PatternPartBuilderProps) {
  const [parts, setParts] = useState<PatternPart[]>(() => defaultValue ?? []);
  const [text, setText] = useState("");
  const inputId = useId();
  useReport(parts, onChange);

  const append = (part: PatternPart) => setParts((current) => [...current, part]);
  const appendText = () => {
    append({ type: "custom", params: { value: text } });
    setText("");
  };

  return (
    <div className="flex flex-col gap-2">
      <Label htmlFor={inputId}>Ordnername</Label>
      <div className="flex items-center gap-2">
        <Input
          id={inputId}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== "Enter") return;
            event.preventDefault();
            appendText();
          }}
        />
        <Button type="button" size="sm" aria-label="Text hinzufügen" className="[&_svg]:size-[18px]" onClick={appendText}>
          <Plus />
        </Button>
      </div>
      <div className="flex flex-wrap gap-1 rounded-md bg-gray-100 p-2">
        {generatedFields.map((field) => (
          <Badge key={field.value} className="cursor-pointer" onClick={() => append({ type: "generated", params: { value: field } })}>
            {field.label}
          </Badge>
        ))}
      </div>
      <Button type="button" variant="secondary" onClick={() => onSubmit(parts)}>
        Fertig
      </Button>
    </div>
  );
}
