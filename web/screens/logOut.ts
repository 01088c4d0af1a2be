import type { Dispatch, SetStateAction } from "react";
import type { AuthState } from "../session/authState";
import { AUTH_STATE_KEY, removeCredential } from "../session/credentials";
import {
  clearDesktopAppId,
  clearDeviceId,
  clearHistory,
  clearSettings,
  saveSettings,
  setSetting,
  type Settings,
} from "../downloads/stores";

export interface LogOutEffects {
  setAuthState: Dispatch<SetStateAction<AuthState>>;
  // The home screen's own copy of the settings.
  setPageSettings: (settings: Settings) => void;
  navigate: (path: "/login") => void;
}

// Signs out without telling the service and resets every local store, so the
// next login registers the installation anew. A failing step ends it there.
export async function logOut({ setAuthState, setPageSettings, navigate }: LogOutEffects): Promise<void> {
  setAuthState({ user: null, initialized: true });
  // The first-steps card replaces the home card and its download engine stops.
  setPageSettings({ firstSteps: true });
  await removeCredential(AUTH_STATE_KEY);
  await clearDeviceId();
  await clearHistory();
  await clearDesktopAppId();
  await clearSettings();
  await setSetting("firstSteps", true);
  await saveSettings();
  navigate("/login");
}
