import { createRouter, type RouterHistory } from "@tanstack/react-router";
import type { RouterContext } from "./routerContext";
import { routeTree } from "./routeTree";

const FIVE_MINUTES_MS = 5 * 60_000;

// The router over the route table. Paths match without regard to case; links
// preload their route after the pointer rests on them for 50 ms. A loader runs
// on every load of its route: a held answer shows at once while the loader
// runs again, and is held for 5 minutes once its route is left. Errors show
// the library's error view ("Something went wrong!"), other paths "Not Found".
export function createAppRouter(history?: RouterHistory) {
  return createRouter({
    routeTree,
    history,
    caseSensitive: false,
    defaultPreload: "intent",
    defaultPreloadDelay: 50,
    defaultStaleTime: 0,
    defaultPreloadStaleTime: 0,
    defaultGcTime: FIVE_MINUTES_MS,
    defaultPreloadGcTime: FIVE_MINUTES_MS,
    // App fills it in on every render, before the router is first shown.
    context: { auth: undefined! } as RouterContext,
  });
}

export type AppRouter = ReturnType<typeof createAppRouter>;

declare module "@tanstack/react-router" {
  interface Register {
    router: AppRouter;
  }
}
