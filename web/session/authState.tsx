import { useQuery } from "@tanstack/react-query";
import { createContext, useContext, useEffect, useMemo, useState, type Dispatch, type ReactNode, type SetStateAction } from "react";
import { AUTH_STATE_KEY, readCredential } from "./credentials";
import { apiClient } from "./service";
import { onSessionEnd } from "./sessionEnd";
import type { User } from "./serviceRecords";

export interface AuthState {
  user: User | null;
  // False until the start-up request for the current user has settled once.
  initialized: boolean;
}

export const INITIAL_AUTH_STATE: AuthState = { user: null, initialized: false };

export type AuthStatePair = [AuthState, Dispatch<SetStateAction<AuthState>>];

export const AuthStateContext = createContext<AuthStatePair | null>(null);

// The signed-in user, or null when no tokens are stored.
async function fetchCurrentUser(): Promise<User | null> {
  const tokens = await readCredential(AUTH_STATE_KEY);
  if (tokens === null) return null;
  const { data, error } = await apiClient.GET<User>("/me");
  if (error) throw error;
  if (!data) throw new Error("The service sent no user");
  return data;
}

// Holds the sign-in state. It asks for the current user when it mounts; the
// request cache repeats that request, and a repetition whose result differs
// from the last one sets the state again. When the service client deletes
// the tokens, nobody is signed in any more.
export function AuthStateProvider({ children }: { children: ReactNode }) {
  const [authState, setAuthState] = useState(INITIAL_AUTH_STATE);
  const { data, isPending } = useQuery({ queryKey: ["me"], queryFn: fetchCurrentUser, retry: false });
  const settled = !isPending;

  // The cache keeps a result that equals the previous one as the same object,
  // so this runs only for a changed result (or the first settling).
  useEffect(() => {
    if (settled) setAuthState({ user: data || null, initialized: true });
  }, [settled, data]);

  useEffect(() => onSessionEnd(() => setAuthState({ user: null, initialized: true })), []);

  const pair = useMemo<AuthStatePair>(() => [authState, setAuthState], [authState]);
  return <AuthStateContext.Provider value={pair}>{children}</AuthStateContext.Provider>;
}

export function useAuthState(): AuthStatePair {
  const pair = useContext(AuthStateContext);
  if (!pair) throw new Error("useAuthState must be used within an AuthStateProvider");
  return pair;
}
