import { useNavigate, useRouter } from "@tanstack/react-router";
import { FileStateProvider } from "../downloads/fileState";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "../ui/Card";
import { SettingsForm } from "./SettingsForm";
import { usePageSettings } from "./usePageSettings";

// The settings, left by saving; its own download engine runs while it shows.
export function SettingsScreen() {
  const [pageSettings, setPageSettings] = usePageSettings("/settings");
  const navigate = useNavigate();
  const router = useRouter();
  return (
    <FileStateProvider>
      <div className="p-4">
        <Card>
          <CardHeader>
            <CardTitle>Einstellungen</CardTitle>
            <CardDescription>Passe deine Einstellungen an oder aktualisiere deine Informationen.</CardDescription>
          </CardHeader>
          <CardContent>
            <SettingsForm
              defaultSettings={pageSettings}
              buttonText="Speichern"
              onSave={(saved) => {
                setPageSettings(saved);
                // The loader answer this screen leaves behind holds the
                // settings from before the save: once the screen is left it
                // is dropped, so the next visit waits for the stored ones.
                void navigate({ to: "/" }).then(() => router.clearCache());
              }}
            />
          </CardContent>
        </Card>
      </div>
    </FileStateProvider>
  );
}
