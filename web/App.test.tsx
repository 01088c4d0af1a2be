// @vitest-environment happy-dom
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { createMemoryHistory } from "@tanstack/react-router";
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { App } from "./App";
import { router } from "./router";
import { AuthStateContext, type AuthState } from "./session/authState";

vi.mock("./router", async () => {
  const { createAppRouter } = await import("./routes/createAppRouter");
  return { router: createAppRouter(createMemoryHistory({ initialEntries: ["/"] })) };
});
vi.mock("./downloads/stores", async (importOriginal) => ({ ...(await importOriginal()), loadSettings: async () => ({}) }));
vi.mock("./session/service", () => ({ apiClient: {} }));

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
