import * as AlertDialogPrimitive from "@radix-ui/react-alert-dialog";
import { LogOut } from "lucide-react";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTrigger,
} from "../ui/AlertDialog";
import { Button } from "../ui/Button";

// The log-out button and its modal confirmation; only "Ausloggen" calls `onConfirm`.
export function LogoutConfirmation({ onConfirm }: { onConfirm: () => void }) {
  return (
    <AlertDialog>
      <AlertDialogTrigger asChild>
        <Button variant="ghost" size="icon" aria-label="Ausloggen">
          <LogOut size={16} />
        </Button>
      </AlertDialogTrigger>
      <AlertDialogContent className="max-w-[80%] rounded-lg">
        <AlertDialogHeader>
          <AlertDialogPrimitive.Title>Bist du sicher?</AlertDialogPrimitive.Title>
          <AlertDialogDescription>
            Wenn du dich ausloggst, werden alle deine Einstellungen zurückgesetzt und du musst dich erneut anmelden.
          </AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel>Abbrechen</AlertDialogCancel>
          <AlertDialogAction onClick={onConfirm}>Ausloggen</AlertDialogAction>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
