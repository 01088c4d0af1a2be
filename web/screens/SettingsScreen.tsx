import { useNavigate } from "@tanstack/react-router";
import { FileStateProvider } from "../downloads/fileState";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "../ui/Card";
import { SettingsForm } from "./SettingsForm";
import { usePageSettings } from "./usePageSettings";

// The settings, left by saving; its own download engine runs while it shows.
export function SettingsScreen() {
  const [pageSettings, setPageSettings] = usePageSettings("/settings");
  const navigate = useNavigate();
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
                void navigate({ to: "/" });
              }}
            />
          </CardContent>
        </Card>
      </div>
    </FileStateProvider>
  );
}
