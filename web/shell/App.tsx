import { RouterProvider } from "@tanstack/react-router";
import { LoaderCircle } from "lucide-react";
import { useEffect } from "react";
import { router } from "./router";
import { useAuthState } from "../session/authState";
import { onSessionEnd } from "../session/sessionEnd";
import { Card, CardContent } from "../ui/Card";

// A spinner until the sign-in state is known, then the router, handed the
// sign-in state of this render. A session that the service ended leads to
// the login screen; the settings stay for the next login.
export function App() {
  const [auth] = useAuthState();
  const routerShown = auth.initialized;
  useEffect(() => {
    // Before the router shows, its first load meets the guard instead.
    if (!routerShown) return;
    return onSessionEnd(() => void router.navigate({ to: "/login" }));
  }, [routerShown]);
  if (!auth.initialized) {
    return (
      <div className="p-2">
        <Card>
          <CardContent className="flex justify-center pt-6">
            <LoaderCircle role="status" aria-label="Loading" className="size-6 animate-spin" />
          </CardContent>
        </Card>
      </div>
    );
  }
  return <RouterProvider router={router} context={{ auth }} />;
}
