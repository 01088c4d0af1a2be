import * as LabelPrimitive from "@radix-ui/react-label";
import { cva } from "class-variance-authority";
import type { ComponentProps } from "react";
import { mergeClassNames } from "./mergeClassNames";

// Dimmed while a control marked as its peer, placed before it, is disabled.
export const labelStyle = cva("text-sm leading-none font-medium peer-disabled:cursor-not-allowed peer-disabled:opacity-70");

export function Label({ className, ...props }: ComponentProps<typeof LabelPrimitive.Root>) {
  return <LabelPrimitive.Root className={mergeClassNames(labelStyle(), className)} {...props} />;
}
