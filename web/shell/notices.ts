import { toast } from "sonner";

export type NoticeKind = "info" | "success" | "error";

// Shows a one-line notice in the window's notice area, from anywhere.
export function showNotice(kind: NoticeKind, text: string): void {
  toast[kind](text);
}
