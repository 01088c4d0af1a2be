// @vitest-environment happy-dom
import { createMemoryHistory, RouterProvider } from "@tanstack/react-router";
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../host/testing/fakeHost";
import type { AuthState } from "../session/authState";

vi.mock("../shell/notices", () => ({ showNotice: vi.fn() }));
vi.mock("../shell/dialogOpen", () => ({ setDialogOpen: () => {} }));
// No download engine: these screens are about the settings they show.
vi.mock("../downloads/fileState", () => ({
  FileStateProvider: ({ children }: { children: ReactNode }) => children,
  useFileState: () => ({ files: [], activeDownloads: [] }),
}));
vi.mock("../session/service", () => ({ apiClient: {} }));

const SIGNED_IN: AuthState = { user: { id: 1, initials: "DD" } as AuthState["user"], initialized: true };

let host: FakeHost;
let dialogAnswers: string[];
let router: import("../routes/createAppRouter").AppRouter;
let AuthStateContext: typeof import("../session/authState").AuthStateContext;

beforeEach(async () => {
  host = new FakeHost().install();
  dialogAnswers = [];
  host.on("plugin:dialog|open", () => dialogAnswers.shift() ?? null);
  // Fresh store objects: the settings file is opened again on this host.
  vi.resetModules();
  const { createAppRouter } = await import("../routes/createAppRouter");
  router = createAppRouter(createMemoryHistory({ initialEntries: ["/"] }));
  ({ AuthStateContext } = await import("../session/authState"));
});
afterEach(() => {
  cleanup();
  host.uninstall();
});

async function storeSettings(settings: Record<string, unknown>) {
  const { saveSettings, setSetting } = await import("../downloads/stores");
  for (const [key, value] of Object.entries(settings)) await setSetting(key, value);
  await saveSettings();
}

function showApp() {
  render(
    <AuthStateContext.Provider value={[SIGNED_IN, () => {}]}>
      <RouterProvider router={router} context={{ auth: SIGNED_IN }} />
    </AuthStateContext.Provider>,
  );
  return userEvent.setup();
}

const saved = () => host.stores.get("settings.json")?.saved;
const folderButton = (folder: string) => screen.findByRole("button", { name: new RegExp(`^${folder}`) });

async function openSettings() {
  await act(() => router.navigate({ to: "/settings" }));
  await screen.findByText("Einstellungen");
}

async function saveAndGoHome(user: ReturnType<typeof userEvent.setup>) {
  await user.click(screen.getByRole("button", { name: "Speichern" }));
  await screen.findByText("Tessaloom");
  await waitFor(() => expect(router.state.status).toBe("idle"));
}

describe("the settings screen", () => {
  it("shows what the last save stored when it is opened again, and a save without changes keeps it", async () => {
    await storeSettings({ firstSteps: false, directory: "/d" });
    const user = showApp();
    await screen.findByText("Tessaloom");

    await openSettings();
    dialogAnswers.push("/second");
    await user.click(await folderButton("/d"));
    await folderButton("/second");
    await saveAndGoHome(user);
    expect(saved()).toMatchObject({ directory: "/second" });

    await openSettings();
    expect(await folderButton("/second")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /^\/d/ })).toBeNull();
    await saveAndGoHome(user);
    expect(saved()).toMatchObject({ directory: "/second" });
  });

  it("after the first steps, home and settings show the settings stored there", async () => {
    const user = showApp();
    await screen.findByText("Fast geschafft!");
    dialogAnswers.push("/first");
    await user.click(await folderButton("Ordner wählen..."));
    await folderButton("/first");
    await user.click(screen.getByRole("button", { name: "Weiter" }));
    await screen.findByText("Tessaloom");

    await openSettings();
    expect(await folderButton("/first")).toBeTruthy();
    const shown: string[] = [];
    const watch = new MutationObserver(() => shown.push(document.body.textContent ?? ""));
    watch.observe(document.body, { childList: true, subtree: true, characterData: true });
    await saveAndGoHome(user);
    watch.disconnect();
    expect(shown.filter((text) => text.includes("Fast geschafft!"))).toEqual([]);
    expect(saved()).toMatchObject({ firstSteps: false, directory: "/first" });
  });
});
