import { createApiClient, type Transport } from "./apiClient";
import { BUILD_SETTINGS } from "./env";
import { announceSessionEnd } from "./sessionEnd";
import { createTokenMiddleware } from "./tokenMiddleware";

let transport: Transport = (input, init) => fetch(input, init);

// Plugs in the transport that carries every service call (the host's HTTP
// service in the app); until then the page's own fetch is used.
export function setServiceTransport(fetch: Transport): void {
  transport = fetch;
}

const send: Transport = (input, init) => transport(input, init);

export const tokenMiddleware = createTokenMiddleware({ apiUrl: BUILD_SETTINGS.API_URL, fetch: send, onTokensDeleted: announceSessionEnd });

// The one client through which the page calls the cloud service.
export const apiClient = createApiClient({ baseUrl: BUILD_SETTINGS.API_URL, fetch: send, middleware: tokenMiddleware });
