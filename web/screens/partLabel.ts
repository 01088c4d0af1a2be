import type { PatternPart } from "../downloads/patternParts";

// What an editor shows for a part: a variable's label, or the free text.
export function partLabel(part: PatternPart): string {
  return part.type === "generated" ? part.params.value.label : part.params.value;
}
