import { RouterProvider } from "@tanstack/react-router";
import { LoaderCircle } from "lucide-react";
import { router } from "./router";
import { useAuthState } from "./session/authState";
import { Card, CardContent } from "./ui/Card";

// A spinner until the sign-in state is known, then the router, handed the
// sign-in state of this render.
export function App() {
  const [auth] = useAuthState();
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
