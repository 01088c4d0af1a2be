// @vitest-environment happy-dom
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { createMemoryHistory } from "@tanstack/react-router";
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, expect, it, vi } from "vitest";
import { App } from "./App";
import { FakeHost } from "../host/testing/fakeHost";
import { router } from "./router";
import { AuthStateContext, AuthStateProvider, useAuthState, type AuthState } from "../session/authState";
import { announceSessionEnd } from "../session/sessionEnd";

vi.mock("./router", async () => {
  const { createAppRouter } = await import("../routes/createAppRouter");
  return { router: createAppRouter(createMemoryHistory({ initialEntries: ["/"] })) };
});
const settings = vi.hoisted(() => ({ stored: {} as Record<string, unknown> }));
vi.mock("../downloads/stores", async (importOriginal) => ({ ...(await importOriginal()), loadSettings: async () => settings.stored }));
vi.mock("../session/service", () => ({ apiClient: {} }));
// The home card without its download engine.
vi.mock("../downloads/fileState", () => ({
  FileStateProvider: ({ children }: { children: ReactNode }) => children,
  useFileState: () => ({ files: [], activeDownloads: [] }),
}));

afterEach(cleanup);

const requestCache = new QueryClient();

function Root({ auth }: { auth: AuthState }) {
  return (
    <QueryClientProvider client={requestCache}>
      <AuthStateContext.Provider value={[auth, () => {}]}>
        <App />
      </AuthStateContext.Provider>
    </QueryClientProvider>
  );
}

it("shows a spinner until the sign-in state is known, then the router with the state of each render", async () => {
  const view = render(<Root auth={{ user: null, initialized: false }} />);
  expect(screen.getByRole("status")).toBeTruthy();
  expect(router.state.status).toBe("idle");
  expect(router.state.matches).toEqual([]);

  view.rerender(<Root auth={{ user: null, initialized: true }} />);
  expect(await screen.findByText("Login")).toBeTruthy();
  expect(screen.queryByRole("status")).toBeNull();

  // A navigation after the user has signed in meets the new state.
  view.rerender(<Root auth={{ user: { id: 1 } as AuthState["user"], initialized: true }} />);
  await act(() => router.navigate({ to: "/" }));
  expect(await screen.findByText("Fast geschafft!")).toBeTruthy();
});

it("shows the login screen when the service client ends the session, with the settings left as they are", async () => {
  const host = new FakeHost().install();
  settings.stored = { firstSteps: false, directory: "/d" };
  let setAuthState: ReturnType<typeof useAuthState>[1] = () => {};
  function Login() {
    setAuthState = useAuthState()[1];
    return <App />;
  }
  try {
    // Nothing stored at start: the sign-in state's last result is null.
    render(
      <QueryClientProvider client={new QueryClient()}>
        <AuthStateProvider>
          <Login />
        </AuthStateProvider>
      </QueryClientProvider>,
    );
    await waitFor(() => expect(screen.queryByRole("status")).toBeNull());
    await act(() => router.navigate({ to: "/login" }));
    await screen.findByText("Login");
    const logIn = async () => {
      act(() => setAuthState({ user: { id: 1 } as AuthState["user"], initialized: true }));
      await act(() => router.navigate({ to: "/" }));
      expect(await screen.findByText("Tessaloom")).toBeTruthy();
      expect(screen.getByText("Noch keine Dateien vorhanden")).toBeTruthy();
    };
    await logIn();

    act(() => announceSessionEnd());
    expect(await screen.findByText("Login")).toBeTruthy();
    expect(router.state.location.pathname).toBe("/login");
    expect(host.commands("plugin:store|")).toEqual([]);

    await logIn();
  } finally {
    host.uninstall();
  }
});
