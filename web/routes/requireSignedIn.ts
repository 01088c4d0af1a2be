import { redirect } from "@tanstack/react-router";
import type { RouterContext } from "./routerContext";

// The guard of the signed-in routes: anyone else goes to the login screen,
// which takes the place of the refused address in the history.
export function requireSignedIn({ context }: { context: RouterContext }): void {
  if (!context.auth?.initialized || !context.auth.user) {
    throw redirect({ to: "/login", replace: true });
  }
}
