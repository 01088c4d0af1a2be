import "./session/env";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { fetch as hostFetch } from "./host/fetch";
import { setServiceTransport } from "./session/service";

setServiceTransport(hostFetch);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
