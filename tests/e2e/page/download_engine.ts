// The download engine as the app runs it (service client with token
// renewal over the host's fetch, the stores, the file service), bundled for
// the end-to-end tests and the benchmarks and placed in the running page as
// `window.downloads`. The service is the development address, which the
// tests serve through the host's proxy.
import { DownloadEngine, type FileState } from "../../../web/downloads/downloadEngine";
import { saveSettings, setSetting } from "../../../web/downloads/stores";
import { fetch } from "../../../web/host/fetch";
import { createApiClient } from "../../../web/session/apiClient";
import { AUTH_STATE_KEY, writeCredential } from "../../../web/session/credentials";
import { createTokenMiddleware } from "../../../web/session/tokenMiddleware";

const apiUrl = "http://localhost:4000";
const client = createApiClient({ baseUrl: apiUrl, fetch, middleware: createTokenMiddleware({ apiUrl, fetch }) });

let engine: DownloadEngine | undefined;
let state: FileState = { files: [], activeDownloads: [] };
// The failures that reach error reporting in the app, as texts.
const failures: string[] = [];

const downloads = {
  // Signs in and keeps the tokens as the login screen does.
  async signIn(username: string, password: string): Promise<void> {
    const { data, error } = await client.POST<{ accessToken: string; refreshToken: string }>("/auth/login", {
      body: { username, password },
    });
    if (error || !data) throw new Error(`sign-in failed: ${JSON.stringify(error)}`);
    await writeCredential(AUTH_STATE_KEY, JSON.stringify(data));
  },
  async storeSettings(settings: Record<string, unknown>): Promise<void> {
    for (const [key, value] of Object.entries(settings)) await setSetting(key, value);
    await saveSettings();
  },
  // Mounts an engine, which polls at once. Its ticks every 15 seconds are
  // left out: the callers poll by hand, and a tick that came while one of
  // their polls waits for the asset list would take the same assets again.
  start(): void {
    engine = new DownloadEngine({
      client,
      onChange: (next) => (state = next),
      onUnawaitedFailure: (failure) => failures.push(failure instanceof Error ? failure.message : String(failure)),
    });
    const setIntervalOfPage = window.setInterval;
    window.setInterval = (() => 0) as unknown as typeof window.setInterval;
    try {
      engine.start();
    } finally {
      window.setInterval = setIntervalOfPage;
    }
  },
  // A poll now, as the next tick would run it.
  poll(): Promise<void> {
    if (!engine) throw new Error("no engine started");
    return engine.pollAssets();
  },
  get state(): FileState {
    return state;
  },
  get failures(): string[] {
    return failures;
  },
};

Object.assign(window, { downloads });
