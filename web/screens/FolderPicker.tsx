import { FolderOpen } from "lucide-react";
import { useState } from "react";
import { setDialogOpen } from "../shell/dialogOpen";
import { pickFolder } from "../host/dialog";
import { Label } from "../ui/Label";

export interface FolderPickerProps {
  label: string;
  // Gets the dialog's answer: the chosen folder, or null after a cancel.
  onSelect: (folder: string | null) => void;
  defaultValue?: string;
}

// A button that shows the chosen folder and opens the system's folder dialog.
// While the dialog is open the window stays shown when it loses the focus.
export function FolderPicker({ label, onSelect, defaultValue }: FolderPickerProps) {
  const [shown, setShown] = useState(defaultValue);

  const choose = async () => {
    setDialogOpen(true);
    try {
      const folder = await pickFolder();
      onSelect(folder);
      if (folder) setShown(folder);
    } finally {
      setDialogOpen(false);
    }
  };

  return (
    <div className="flex flex-col gap-2">
      <Label className="font-bold">{label}</Label>
      {/* A failed dialog call is left to error reporting. */}
      <button
        type="button"
        className="flex w-full items-center gap-2 rounded-md border-2 border-primary px-3 py-2 text-left"
        onClick={() => void choose()}
      >
        <span className="flex-1 truncate font-light">{shown || "Ordner wählen..."}</span>
        <FolderOpen size={18} className="shrink-0" />
      </button>
    </div>
  );
}
