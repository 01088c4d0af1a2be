import type { Dispatch, SetStateAction } from "react";
import type { AuthState } from "../session/authState";
import { AUTH_STATE_KEY, writeCredential } from "../session/credentials";
import type { LoginResult } from "../session/useLogin";
import { clearHistory } from "../downloads/stores";
import type { NoticeKind } from "../shell/notices";

export const LOGIN_SUCCEEDED = "Erfolgreich eingeloggt.";
export const LOGIN_FAILED = "Benutzername oder Passwort ist falsch.";

// The pause between emptying the history and leaving the login screen.
export const LOGIN_NAVIGATION_DELAY_MS = 100;

export interface LoginEffects {
  setAuthState: Dispatch<SetStateAction<AuthState>>;
  showNotice: (kind: NoticeKind, text: string) => void;
  // Drops the routes' held loader answers. A page of the start route held
  // from before a logout would show the home card of the last session and
  // run its download engine without settings, which declines every asset.
  forgetHeldPages: () => void;
  // Starts the navigation; nothing waits for the new screen.
  navigate: (path: "/") => void;
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// The steps after the service has taken the credentials, one after the
// other: a failing step ends the run and leaves the earlier ones done.
export async function completeLogin(result: LoginResult, { setAuthState, showNotice, forgetHeldPages, navigate }: LoginEffects): Promise<void> {
  // Only the two tokens, in this order; one the answer lacks stays absent.
  const tokens = JSON.stringify({ accessToken: result.accessToken, refreshToken: result.refreshToken });
  await writeCredential(AUTH_STATE_KEY, tokens);
  setAuthState({ user: result.user ?? null, initialized: true });
  showNotice("success", LOGIN_SUCCEEDED);
  await clearHistory();
  await pause(LOGIN_NAVIGATION_DELAY_MS);
  forgetHeldPages();
  navigate("/");
}
