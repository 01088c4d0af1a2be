import type { AuthState } from "../session/authState";

// What the router's guards read: the sign-in state of App's last render.
export interface RouterContext {
  auth: AuthState;
}
