import * as Sentry from "@sentry/react";
import type { AppRouter } from "../routes/createAppRouter";

// Reports uncaught errors and unhandled rejections to the error-tracking
// endpoint of `dsn`, with a trace for the page load and each navigation and
// session replays (one session in ten, and every session with an error).
// Texts, inputs and media are masked in replays. No release and no user are
// set, so no session reports go out.
export function startErrorReporting(dsn: string, router: AppRouter): void {
  Sentry.init({
    dsn,
    environment: "production",
    integrations: [
      Sentry.tanstackRouterBrowserTracingIntegration(router),
      // No compression: the window's policy lets no worker start, and the
      // replay is sent as it is recorded.
      Sentry.replayIntegration({ maskAllText: true, maskAllInputs: true, blockAllMedia: true, useCompression: false }),
      // Only these two messages are noise from the engine itself; the
      // client's wider default list would also drop real errors of our own
      // minified script as this engine words them.
      Sentry.eventFiltersIntegration({
        disableErrorDefaults: true,
        ignoreErrors: [/^Script error\.?$/, /^ResizeObserver loop completed with undelivered notifications\.$/],
      }),
    ],
    tracesSampleRate: 1,
    replaysSessionSampleRate: 0.1,
    replaysOnErrorSampleRate: 1,
  });
}
