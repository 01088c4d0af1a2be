import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

// Joins class lists (texts, lists, conditional maps); of two classes that set
// the same property the later one stays, so a caller's class given after a
// piece's own always wins.
export function mergeClassNames(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}
