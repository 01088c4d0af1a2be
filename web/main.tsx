// The build settings are tested when this first import loads: an invalid
// build stops here, before anything else runs, and the window stays empty.
import { BUILD_SETTINGS } from "./session/env";
import { router } from "./shell/router";
import "./assets/index.css";
import { QueryClientProvider } from "@tanstack/react-query";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { startErrorReporting } from "./shell/errorReporting";
import { fetch as hostFetch } from "./host/fetch";
import { createRequestCache } from "./shell/requestCache";
import { setServiceTransport } from "./session/service";
import { WindowShell } from "./shell/WindowShell";

setServiceTransport(hostFetch);

if (BUILD_SETTINGS.ERROR_REPORTING_DSN) startErrorReporting(BUILD_SETTINGS.ERROR_REPORTING_DSN, router);

const requestCache = createRequestCache();

// The script renders once per document: a root that holds anything is left alone.
const root = document.getElementById("root");
if (root && !root.hasChildNodes()) {
  createRoot(root).render(
    <StrictMode>
      <QueryClientProvider client={requestCache}>
        <WindowShell />
      </QueryClientProvider>
    </StrictMode>,
  );
}
