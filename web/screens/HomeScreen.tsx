import { Link, useNavigate, useRouter } from "@tanstack/react-router";
import { Settings as Gear } from "lucide-react";
import { FileStateProvider } from "../downloads/fileState";
import type { Settings } from "../downloads/stores";
import { useAuthState } from "../session/authState";
import { Button } from "../ui/Button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "../ui/Card";
import { DownloadList } from "./DownloadList";
import { logOut } from "./logOut";
import { LogoutConfirmation } from "./LogoutConfirmation";
import { SettingsForm } from "./SettingsForm";
import { usePageSettings } from "./usePageSettings";

// The first-steps card until the settings were saved once, then the home
// card with the downloaded files, whose download engine runs while it shows.
export function HomeScreen() {
  const [pageSettings, setPageSettings] = usePageSettings("/");
  const router = useRouter();
  if (pageSettings.firstSteps === true) {
    const finishFirstSteps = (saved: Settings) => {
      setPageSettings(saved);
      // The route's loader answer still says first steps; held once the
      // route is left, it would bring the first-steps card back for a
      // moment on the way home from the settings.
      void router.invalidate();
    };
    return <FirstStepsCard settings={pageSettings} onSave={finishFirstSteps} />;
  }
  return (
    <FileStateProvider>
      <HomeCard setPageSettings={setPageSettings} />
    </FileStateProvider>
  );
}

function FirstStepsCard({ settings, onSave }: { settings: Settings; onSave: (settings: Settings) => void }) {
  return (
    <div className="p-4">
      <Card>
        <CardHeader>
          <CardTitle>Fast geschafft!</CardTitle>
          <CardDescription>Wähle noch aus wie und wo du deine Daten speichern möchtest.</CardDescription>
        </CardHeader>
        <CardContent>
          <SettingsForm defaultSettings={settings} onSave={onSave} />
        </CardContent>
      </Card>
    </div>
  );
}

function HomeCard({ setPageSettings }: { setPageSettings: (settings: Settings) => void }) {
  const [, setAuthState] = useAuthState();
  const navigate = useNavigate();
  // A failing step is left to error reporting; the first-steps card stays.
  const confirmLogOut = () => void logOut({ setAuthState, setPageSettings, navigate: (to) => void navigate({ to }) });
  return (
    <div className="p-2">
      <Card>
        <CardHeader className="flex-row items-center justify-between px-4 pt-2 pb-4">
          <CardTitle>Tessaloom</CardTitle>
          <div className="flex items-center">
            <LogoutConfirmation onConfirm={confirmLogOut} />
            <Button asChild variant="ghost" size="icon">
              <Link to="/settings" aria-label="Einstellungen">
                <Gear size={16} />
              </Link>
            </Button>
          </div>
        </CardHeader>
        <CardContent>
          <DownloadList />
        </CardContent>
      </Card>
    </div>
  );
}
